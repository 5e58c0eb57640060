# The checks of the build's settings: verdicts on a table of values, and configure runs that a
# bad value must stop before the settings header is written.
add_test(NAME app_context_settings_verdicts
         COMMAND ${CMAKE_COMMAND} -DCHECKS=${CMAKE_SOURCE_DIR}/src/config/settings_checks.cmake
                 -P ${CMAKE_CURRENT_LIST_DIR}/app_context_settings/verdicts.cmake)
add_test(NAME app_context_settings_configure_stops
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
                 -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/app_context_settings
                 -DGENERATOR=${CMAKE_GENERATOR}
                 -P ${CMAKE_CURRENT_LIST_DIR}/app_context_settings/configure_stops.cmake)
