# GoogleTest suites of the platform-free shell core.
find_package(GTest REQUIRED)
include(GoogleTest)

# Page resolver and Brotli decoding, against a small page set built in the test.
add_executable(shell_resolver_test tests/shell/resolver_test.cc)
target_link_libraries(shell_resolver_test PRIVATE nemra_core PkgConfig::BROTLIENC GTest::gtest_main)
gtest_discover_tests(shell_resolver_test PROPERTIES TIMEOUT 120)

# The internal-origin rule and the pages' Content-Security-Policy header.
add_executable(shell_origin_and_policy_test tests/shell/origin_and_policy_test.cc)
target_link_libraries(shell_origin_and_policy_test PRIVATE nemra_core PkgConfig::BROTLIENC GTest::gtest_main)
gtest_discover_tests(shell_origin_and_policy_test PROPERTIES TIMEOUT 60)

# Allow-list for addresses that pages ask the desktop to open.
add_executable(shell_open_request_test tests/shell/open_request_test.cc)
target_link_libraries(shell_open_request_test PRIVATE nemra_core GTest::gtest_main)
gtest_discover_tests(shell_open_request_test PROPERTIES TIMEOUT 60)

# Download names for Linux and Windows folders, made for real in a folder.
add_executable(shell_download_names_test tests/shell/download_names_test.cc)
target_link_libraries(shell_download_names_test PRIVATE nemra_core GTest::gtest_main)
gtest_discover_tests(shell_download_names_test PROPERTIES TIMEOUT 60)

# The data folder's rule on Linux and on Windows.
add_executable(shell_data_folder_test tests/shell/data_folder_test.cc)
target_link_libraries(shell_data_folder_test PRIVATE nemra_core GTest::gtest_main)
gtest_discover_tests(shell_data_folder_test PROPERTIES TIMEOUT 60)

# The page build step: the compiled set against the assembled pages, and the
# packer's refusals on fixture source trees.
add_executable(shell_page_set_test tests/shell/page_set_test.cc)
target_link_libraries(shell_page_set_test PRIVATE nemra_core nemra_pages GTest::gtest_main)
target_compile_definitions(shell_page_set_test PRIVATE
  NEMRA_PAGES_DIR="${NEMRA_PAGES_DIR}"
  NEMRA_PACK_PAGES="$<TARGET_FILE:pack_pages>"
  NEMRA_TEST_SCRATCH="${CMAKE_CURRENT_BINARY_DIR}/shell_page_set_scratch")
add_dependencies(shell_page_set_test pages pack_pages)
gtest_discover_tests(shell_page_set_test PROPERTIES TIMEOUT 60)

# The Record store file: values, versions, the move-in and damaged files.
add_executable(shell_record_store_test tests/shell/record_store_test.cc)
target_link_libraries(shell_record_store_test PRIVATE nemra_store GTest::gtest_main)
gtest_discover_tests(shell_record_store_test PROPERTIES TIMEOUT 120)

# The data folder's lock: one program writes it at a time.
add_executable(shell_instance_lock_test tests/shell/instance_lock_test.cc shell/platform/posix/instance_lock.cc)
target_include_directories(shell_instance_lock_test PRIVATE ${CMAKE_SOURCE_DIR}/shell)
target_link_libraries(shell_instance_lock_test PRIVATE GTest::gtest_main)
gtest_discover_tests(shell_instance_lock_test PROPERTIES TIMEOUT 60)

# Rules both window hosts ask: texts, navigation, new windows, intercepted requests.
add_executable(shell_host_rules_test tests/shell/host_rules_test.cc)
target_link_libraries(shell_host_rules_test PRIVATE nemra_core PkgConfig::BROTLIENC GTest::gtest_main)
gtest_discover_tests(shell_host_rules_test PROPERTIES TIMEOUT 60)

# The Record store as a host object that speaks text, over a real store.
add_executable(shell_store_calls_test tests/shell/store_calls_test.cc ${NEMRA_STORE_CALLS_SOURCES})
target_include_directories(shell_store_calls_test PRIVATE ${CMAKE_SOURCE_DIR}/shell)
target_link_libraries(shell_store_calls_test PRIVATE nemra_store GTest::gtest_main)
gtest_discover_tests(shell_store_calls_test PROPERTIES TIMEOUT 60)
