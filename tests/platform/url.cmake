# The differential URL test runs url_dump as a child process.
if(TARGET url_differential_test)
  target_compile_definitions(url_differential_test PRIVATE VESPERA_URL_DUMP="$<TARGET_FILE:url_dump>")
  add_dependencies(url_differential_test url_dump)
endif()
