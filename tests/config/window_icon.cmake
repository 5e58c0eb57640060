# The icon test decodes the committed PNGs itself.
pkg_check_modules(VESPERA_TEST_LIBPNG REQUIRED IMPORTED_TARGET libpng)
target_link_libraries(window_icon_test PRIVATE PkgConfig::VESPERA_TEST_LIBPNG)
