# Manual pages, written in scdoc and turned into roff by the build.
include(GNUInstallDirs)

# VESK2_MANPAGES: ON builds and installs them (scdoc required), OFF leaves them out,
# AUTO (the default) builds them when scdoc is there.
set(VESK2_MANPAGES AUTO CACHE STRING "Build the manual pages with scdoc: ON, OFF or AUTO")
set_property(CACHE VESK2_MANPAGES PROPERTY STRINGS ON OFF AUTO)
if(NOT VESK2_MANPAGES MATCHES "^(ON|OFF|AUTO)$")
  message(FATAL_ERROR "VESK2_MANPAGES is ${VESK2_MANPAGES}: expected ON, OFF or AUTO")
endif()
if(NOT VESK2_MANPAGES STREQUAL "OFF")
  find_program(SCDOC scdoc)
  if(NOT SCDOC AND VESK2_MANPAGES STREQUAL "ON")
    message(FATAL_ERROR "VESK2_MANPAGES is ON but scdoc was not found (Debian: apt-get install scdoc)")
  elseif(NOT SCDOC)
    message(STATUS "scdoc not found: the manual pages are left out")
  endif()
endif()

# vesk2_add_manpage(<scdoc source>)
#
# <source> is named <page>.<section>.scd; the page is built as <page>.<section>
# and installed in share/man/man<section>.
function(vesk2_add_manpage source)
  if(NOT SCDOC OR VESK2_MANPAGES STREQUAL "OFF")
    return()
  endif()
  cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE input)
  cmake_path(GET input STEM LAST_ONLY page)  # vesk2.1.scd -> vesk2.1
  if(NOT page MATCHES "\\.([1-9])$")
    message(FATAL_ERROR "${source}: expected <page>.<section>.scd")
  endif()
  set(section ${CMAKE_MATCH_1})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/man/${page})
  # scdoc reads standard input and writes standard output; the page appears only when whole.
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND sh -c "\"$0\" < \"$1\" > \"$2.part\" && mv \"$2.part\" \"$2\"" ${SCDOC} ${input} ${output}
    DEPENDS ${input}
    COMMENT "Writing the manual page ${page}"
    VERBATIM)
  string(REPLACE "." "_" name ${page})
  add_custom_target(manpage_${name} ALL DEPENDS ${output})
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
