# The page build step: pack_pages, a tool of the machine that builds, inlines
# the pages' modules and style sheets, writes their policies and compresses
# them into page_set_data.cc. Included by the program's build, and by
# shell/tools/CMakeLists.txt, which the Windows cross build configures for
# the building machine (a Windows program cannot run during a Linux build).
get_filename_component(NEMRA_PACKER_ROOT "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)

if(NOT TARGET PkgConfig::BROTLIENC)
  pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
endif()
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
add_executable(pack_pages
  ${NEMRA_PACKER_ROOT}/shell/tools/pack_pages.cc
  ${NEMRA_PACKER_ROOT}/shell/tools/page_scan.cc
  ${NEMRA_PACKER_ROOT}/shell/content_policy.cc)
target_include_directories(pack_pages PRIVATE ${NEMRA_PACKER_ROOT}/shell ${NEMRA_PACKER_ROOT}/shell/tools)
target_link_libraries(pack_pages PRIVATE PkgConfig::BROTLIENC PkgConfig::GLIB)

file(GLOB_RECURSE NEMRA_PAGE_SOURCES CONFIGURE_DEPENDS
  ${NEMRA_PACKER_ROOT}/pages/*.html ${NEMRA_PACKER_ROOT}/pages/*.css ${NEMRA_PACKER_ROOT}/pages/*.js
  ${NEMRA_PACKER_ROOT}/lab/*.js)
set(NEMRA_PAGES_DIR ${CMAKE_BINARY_DIR}/pages)
set(NEMRA_PAGE_SET_CC ${CMAKE_BINARY_DIR}/generated/page_set_data.cc)
add_custom_command(
  OUTPUT ${NEMRA_PAGES_DIR}/index.html ${NEMRA_PAGES_DIR}/ayuda-ezcad2.html
         ${NEMRA_PAGES_DIR}/content-security-policy.json ${NEMRA_PAGE_SET_CC}
  COMMAND pack_pages ${NEMRA_PACKER_ROOT} ${NEMRA_PAGES_DIR} ${NEMRA_PAGE_SET_CC}
  DEPENDS pack_pages ${NEMRA_PAGE_SOURCES}
  COMMENT "Assembling and compressing the pages")
add_custom_target(pages ALL DEPENDS ${NEMRA_PAGES_DIR}/index.html)
