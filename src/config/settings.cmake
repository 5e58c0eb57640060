# Checks the build's settings and writes them into the configured header.
include(${CMAKE_CURRENT_LIST_DIR}/settings_checks.cmake)
vespera_require_good_settings()

set(_launcher_items "")
foreach(_item IN LISTS VESPERA_LAUNCHER)
  string(APPEND _launcher_items "    std::string_view{R\"vx(${_item})vx\"},\n")
endforeach()
set(VESPERA_LAUNCHER_ITEMS "${_launcher_items}")

set(VESPERA_TRUSTED_TEST_CERT_PEM "")
if(VESPERA_TRUSTED_TEST_CERT)
  if(NOT EXISTS "${VESPERA_TRUSTED_TEST_CERT}")
    message(FATAL_ERROR "VESPERA_TRUSTED_TEST_CERT: no file at ${VESPERA_TRUSTED_TEST_CERT}")
  endif()
  file(READ "${VESPERA_TRUSTED_TEST_CERT}" VESPERA_TRUSTED_TEST_CERT_PEM)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VESPERA_TRUSTED_TEST_CERT}")
endif()
if(VESPERA_TEST_MOCK_CAPTURE)
  set(VESPERA_TEST_MOCK_CAPTURE_VALUE true)
else()
  set(VESPERA_TEST_MOCK_CAPTURE_VALUE false)
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/include/config/build_settings.h @ONLY)
