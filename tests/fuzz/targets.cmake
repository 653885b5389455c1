# The fuzz targets, one per reader of outside input: fuzz_<name>.cpp, its
# seed corpus in corpus/<name>/, and the libraries it links (libs_<name>).
# Read by tests/fuzz/CMakeLists.txt (libFuzzer) and tests/fuzz.cmake (the
# corpus replayed in make check).
set(TALLIX_FUZZ_TARGETS config_record strip_list pcboard_dat cnames dir_list dir_scan header_skip
    settings_file library_entries)
set(libs_config_record tallix_common)
set(libs_strip_list tallix_common)
set(libs_pcboard_dat tallix_common)
set(libs_cnames tallix_common)
set(libs_dir_list tallix_common)
set(libs_dir_scan tallix_counter)
set(libs_header_skip tallix_preparer)
set(libs_settings_file tallix_common)
set(libs_library_entries tallix_counter)
