# A bare window with the web view request handlers, for the end-to-end tests of drags.
add_executable(webview_requests_probe ${CMAKE_CURRENT_LIST_DIR}/webview_requests_probe.cpp)
target_link_libraries(webview_requests_probe PRIVATE vespera_shell_gtk)
