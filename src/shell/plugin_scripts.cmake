# The plug-ins' page scripts, embedded into vespera_shell (listed by plugin_scripts.cpp).
foreach(_script plugin_opener_links plugin_path_constants plugin_event_listener_removal
                plugin_window_drag_regions plugin_webview_print)
  string(TOUPPER "${_script}" _symbol)
  vespera_embed_file(vespera_shell ${CMAKE_CURRENT_SOURCE_DIR}/scripts/${_script}.js
                     vespera::shell::scripts ${_symbol}_JS)
endforeach()
