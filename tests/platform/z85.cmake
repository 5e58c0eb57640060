# The Z85 test compares with libzmq's encoder; only the test links it.
pkg_check_modules(VESPERA_TEST_LIBZMQ REQUIRED IMPORTED_TARGET libzmq)
target_link_libraries(z85_test PRIVATE PkgConfig::VESPERA_TEST_LIBZMQ)
