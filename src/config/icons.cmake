# The default window icon: icons/32x32.png decoded to RGBA at build time by a small host tool,
# compiled into vespera_config as DEFAULT_WINDOW_ICON_RGBA (config/window_icon.h).
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)

add_executable(icon_to_cpp ${CMAKE_CURRENT_LIST_DIR}/tools/icon_to_cpp.cpp)
target_include_directories(icon_to_cpp PRIVATE ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(icon_to_cpp PRIVATE PkgConfig::LIBPNG)

set(VESPERA_WINDOW_ICON_PNG ${CMAKE_SOURCE_DIR}/icons/32x32.png)
set(_vespera_icon_cpp ${CMAKE_CURRENT_BINARY_DIR}/generated/default_window_icon.cpp)
add_custom_command(
  OUTPUT ${_vespera_icon_cpp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND icon_to_cpp ${VESPERA_WINDOW_ICON_PNG} ${_vespera_icon_cpp}
  DEPENDS icon_to_cpp ${VESPERA_WINDOW_ICON_PNG}
  COMMENT "Decoding icons/32x32.png into the default window icon"
  VERBATIM)
target_sources(vespera_config PRIVATE ${_vespera_icon_cpp})
