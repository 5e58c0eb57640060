# The asset test compresses its own fixtures; only the test links the encoder.
pkg_check_modules(VESPERA_TEST_BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
target_link_libraries(assets_test PRIVATE PkgConfig::VESPERA_TEST_BROTLI)
