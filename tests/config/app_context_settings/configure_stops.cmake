# cmake -DSOURCE_DIR=<project> -DWORK_DIR=<scratch> -DGENERATOR=<generator> -P configure_stops.cmake
# Configures the project with one bad setting at a time; each run must fail with the setting's
# message and must not have written the settings header.
function(expect_configure_stops setting value message)
  string(MAKE_C_IDENTIFIER "${setting}" name)
  set(binary "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${binary}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${binary}" -G "${GENERATOR}"
            -DVESPERA_BUILD_GUI=OFF -DVESPERA_BUILD_TESTS=OFF -DVESPERA_BUILD_BENCH=OFF
            "-D${setting}=${value}"
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(status EQUAL 0)
    message(SEND_ERROR "${setting}=${value}: the configure step succeeded")
  endif()
  # CMake wraps long messages; compare with the whitespace folded.
  string(REGEX REPLACE "[ \t\r\n]+" " " folded "${errors}")
  string(FIND "${folded}" "${message}" at)
  if(at EQUAL -1)
    message(SEND_ERROR "${setting}=${value}: no \"${message}\" in:\n${errors}")
  endif()
  if(EXISTS "${binary}/src/config/include/config/build_settings.h")
    message(SEND_ERROR "${setting}=${value}: the settings header was written")
  endif()
  file(REMOVE_RECURSE "${binary}")
endfunction()

expect_configure_stops(VESPERA_APP_HOST "vespera.example\";alert(1)//"
                       "VESPERA_APP_HOST \"vespera.example\";alert(1)//\" is not a host name in normalised form")
expect_configure_stops(VESPERA_APP_IDENTIFIER "vespera"
                       "VESPERA_APP_IDENTIFIER \"vespera\" is not a reverse-domain identifier")
expect_configure_stops(VESPERA_VERSION "1.0"
                       "VESPERA_VERSION \"1.0\" is not a semantic version")
