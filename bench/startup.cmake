# bench_startup: whole-process start-up cost of the application beside surf (bench/startup.py).
# A custom target, not a test: `cmake --build --preset test --target bench_startup`.
if(TARGET vespera AND VESPERA_APP_HOST STREQUAL "localhost" AND VESPERA_TRUSTED_TEST_CERT)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  get_filename_component(_vespera_bench_cert_dir "${VESPERA_TRUSTED_TEST_CERT}" DIRECTORY)
  add_custom_target(bench_startup
    COMMAND ${CMAKE_COMMAND} -E env VESPERA_TEST_CERT_DIR=${_vespera_bench_cert_dir}
            ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/startup.py
            --app $<TARGET_FILE:vespera> --json ${CMAKE_CURRENT_BINARY_DIR}/startup.json
    DEPENDS vespera
    USES_TERMINAL
    COMMENT "Start-up cost: vespera beside surf")
endif()
