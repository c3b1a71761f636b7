# Programs of the window layer: resources bound in, module attributes at work.
include(GNUInstallDirs)

# vesk2_add_program(<target> SOURCES <src>... RC <script> [DEF <module definition>] [LIBS <lib>...]
#                   [ONE_PER_DISPLAY])
#
# ONE_PER_DISPLAY: the program runs once per display (a second copy asks the first to come
# forward and ends); the layer reads it from the module's attributes.
# Builds a program of the window layer: its sources, plus an object library
# <target>_resources holding the resources bound into the executable, so that
# tests can link the same resources; the executable alone answers --help and
# --version (pm_program). The resource compiler (pmrc) turns the
# script and the module definition into that library's one source; it lists the
# headers and icons the script names in a dependency file, so editing any of
# them rebuilds the resources.
function(vesk2_add_program target)
  cmake_parse_arguments(P "ONE_PER_DISPLAY" "RC;DEF" "SOURCES;LIBS" ${ARGN})
  cmake_path(ABSOLUTE_PATH P_RC BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE script)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  set(inputs ${script})
  set(options -o ${generated} --depfile ${generated}.d)
  if(P_DEF)
    cmake_path(ABSOLUTE_PATH P_DEF BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE def)
    list(APPEND inputs ${def})
    list(APPEND options --def ${def})
  endif()
  if(P_ONE_PER_DISPLAY)
    list(APPEND options --one-per-display)
  endif()
  add_custom_command(
    OUTPUT ${generated}
    COMMAND pmrc ${options} ${script}
    DEPENDS pmrc ${inputs}
    DEPFILE ${generated}.d
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)
  add_library(${target}_resources OBJECT ${generated})
  target_link_libraries(${target}_resources PUBLIC pm_core)
  add_executable(${target} ${P_SOURCES})
  # pm_program answers --help, --version and stray arguments before the program's main.
  target_link_libraries(${target} PRIVATE ${target}_resources pm_program ${P_LIBS})
endfunction()

# vesk2_stack_options(<out-var> DEF <module definition>)
#
# The compile options that make any function needing more stack than the
# module definition's STACKSIZE a build error: the program's own code must
# keep large buffers in static storage.
function(vesk2_stack_options out)
  cmake_parse_arguments(P "" "DEF" "" ${ARGN})
  cmake_path(ABSOLUTE_PATH P_DEF BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE def)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
  file(STRINGS ${def} lines REGEX "^[ \t]*STACKSIZE[ \t]+")
  # Read as the resource compiler reads it: decimal or 0x hexadecimal, nothing after but a comment.
  if(NOT lines MATCHES "STACKSIZE[ \t]+(0[xX][0-9a-fA-F]+|[0-9]+)[ \t\r]*(;.*)?$")
    message(FATAL_ERROR "${def}: no STACKSIZE to enforce")
  endif()
  math(EXPR bytes "${CMAKE_MATCH_1}")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(${out} -Werror=stack-usage=${bytes} PARENT_SCOPE)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(${out} -Wframe-larger-than=${bytes} -Werror=frame-larger-than PARENT_SCOPE)
  else()
    message(FATAL_ERROR "no way known to limit stack usage with ${CMAKE_CXX_COMPILER_ID}")
  endif()
endfunction()

# vesk2_install_program(<target> [ICON <icon file> ICON_SIZES <size>...] [DESKTOP <desktop entry>])
#
# Installs the program in bin; with its desktop entry in share/applications
# and, taken from the icon file, its image of each of the sizes given as
# <target>.png in the hicolor theme, where the entry's Icon=<target> finds it.
function(vesk2_install_program target)
  cmake_parse_arguments(P "" "ICON;DESKTOP" "ICON_SIZES" ${ARGN})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(P_DESKTOP)
    install(FILES ${P_DESKTOP} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  endif()
  if(P_ICON)
    if(NOT P_ICON_SIZES)
      message(FATAL_ERROR "vesk2_install_program(${target}): ICON needs ICON_SIZES")
    endif()
    cmake_path(ABSOLUTE_PATH P_ICON BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE icon)
    set(pngs)
    foreach(size IN LISTS P_ICON_SIZES)
      # mkicon refuses a size the icon does not hold, so a wrong list fails the build.
      set(png ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/${target}.png)
      add_custom_command(
        OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}
        COMMAND mkicon --png ${icon} ${size} ${png}
        DEPENDS mkicon ${icon}
        COMMENT "Exporting the ${size}x${size} image of ${target}'s icon"
        VERBATIM)
      list(APPEND pngs ${png})
      install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(${target}_icon_png ALL DEPENDS ${pngs})
  endif()
endfunction()
