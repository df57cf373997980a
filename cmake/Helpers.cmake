# ostrel_test_code_options(<target>)
# GCC 12 at -O2 and above reports std::vector<uint8_t>::insert of a few
# bytes (the way tests build wire images and fixtures) as reading or
# writing out of bounds, a known false report of its inliner. Test code runs under
# AddressSanitizer in the checked tree, which catches real overruns.
#
# In an optimised tree the libraries are optimised fully, and the test code
# itself at -O1: the suites then run against optimised libraries, and the
# several hundred test sources (large test bodies, assertion macros) compile
# in about three quarters of the time.
function(ostrel_test_code_options target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O1>)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE
      $<$<NOT:$<CONFIG:Debug>>:-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread>)
  endif()
endfunction()

# ostrel_test_peer(NAME <name> SOURCES <files...> [LIBS <targets...>] [INCLUDES <dirs...>])
# Test-peer sources that several suites share, compiled once per tree into a
# small static library. It is left out of the default build: only a suite
# built in the tree that links it gets it built.
function(ostrel_test_peer)
  cmake_parse_arguments(P "" "NAME" "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_library(${P_NAME} STATIC EXCLUDE_FROM_ALL ${P_SOURCES})
  target_link_libraries(${P_NAME} PUBLIC ${P_LIBS} ostrel_test_support Threads::Threads)
  target_include_directories(${P_NAME} PUBLIC ${P_INCLUDES})
  ostrel_test_code_options(${P_NAME})
endfunction()

# ostrel_test_pch()
# With OSTREL_TEST_PCH (the trees CI builds), every suite reuses one
# precompiled header holding GoogleTest and support/TestPaths.h instead of
# parsing GoogleTest again for each of several hundred test sources, which is
# a large part of what a test source costs to compile. The holder is a test
# program like the suites, so its header is compiled with exactly their flags.
# Without it (developers' trees) each source includes TestPaths.h itself and a
# compiler cache can share objects between checkouts.
function(ostrel_test_pch)
  if(NOT OSTREL_TEST_PCH)
    return()
  endif()
  add_executable(ostrel_test_pch EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/support/PchHolder.cpp)
  target_link_libraries(ostrel_test_pch PRIVATE ostrel_test_support GTest::gtest GTest::gtest_main GTest::gmock
                        Threads::Threads)
  target_include_directories(ostrel_test_pch PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  ostrel_test_code_options(ostrel_test_pch)
  target_precompile_headers(ostrel_test_pch PRIVATE support/TestPaths.h <gtest/gtest.h>)
endfunction()

# ostrel_test_alone(<files...>)
# With OSTREL_TEST_UNITY (the trees CI builds) a suite's sources compile a few
# at a time as one unit, which parses the project's headers once for several
# test sources. A source whose file-local names (anonymous namespace) repeat
# another source's of the same suite is listed here and compiles alone.
function(ostrel_test_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# ostrel_test(NAME <name> SOURCES <files...> LIBS <targets...> [DESKTOP])
# One GoogleTest binary per test folder; every test in it becomes a CTest case,
# so `ctest -R <Suite.Case>` runs one case in a process of its own. With
# OSTREL_TEST_BATCH (the trees CI builds) the binary is one CTest test named
# after it instead: a suite's cases then share one process, which saves a
# sanitized process start-up (a large part of a short case's time) per case.
# Every binary links the shared test support (tests/support).
# Every suite runs headless (OSTREL_PRESENTER=headless), whatever display the
# machine has, and so do the programs it starts: its CTest test says so, and
# so does the binary itself when it is run by hand or case by case (CMake's
# test discovery passes one environment entry only). A DESKTOP suite tests
# the desktop presenter on an X server of its own and chooses it itself.
function(ostrel_test)
  cmake_parse_arguments(T "DESKTOP" "NAME" "SOURCES;LIBS" ${ARGN})
  set(environment "OSTREL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if(NOT T_DESKTOP)
    list(APPEND environment "OSTREL_PRESENTER=headless")
    list(APPEND T_SOURCES ${CMAKE_SOURCE_DIR}/tests/support/HeadlessByDefault.cpp)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} ostrel_test_support GTest::gtest GTest::gtest_main GTest::gmock
                        Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  ostrel_test_code_options(${T_NAME})
  if(OSTREL_TEST_UNITY)
    set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # A fixture in an anonymous namespace is a base of its TEST_F classes;
      # GCC warns about that only when the source is not the main file.
      target_compile_options(${T_NAME} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  target_compile_definitions(${T_NAME} PRIVATE
    OSTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" OSTREL_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  if(OSTREL_TEST_PCH)
    target_precompile_headers(${T_NAME} REUSE_FROM ostrel_test_pch)
  else()
    target_compile_options(${T_NAME} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include support/TestPaths.h>")
  endif()
  set_property(GLOBAL APPEND PROPERTY OSTREL_TEST_TARGETS ${T_NAME})
  if(OSTREL_TEST_BATCH)
    # The whole binary is one CTest test: one process start-up per suite.
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 1200 ENVIRONMENT "${environment}"
                         ENVIRONMENT_MODIFICATION "OSTREL_WINDOWS_LOCAL=set:1")
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 300 ENVIRONMENT "OSTREL_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
                         # Suites running side by side must not find each other's windows.
                         ENVIRONMENT_MODIFICATION "OSTREL_WINDOWS_LOCAL=set:1")
  endif()
endfunction()

# ostrel_bench(NAME <name> SOURCES <files...> LIBS <targets...>)
# Benchmarks print their figure beside an outside reference measured in the same run.
# Like the suites they run headless unless they choose a presenter themselves.
function(ostrel_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/HeadlessByDefault.cpp)
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} Threads::Threads)
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-bin)
  add_dependencies(benches ${B_NAME})
endfunction()

# ostrel_fuzzer(NAME <name> SOURCES <files...> LIBS <targets...> CORPUS <dir> RUNS <n> [SEED <n>])
# A libFuzzer target. CI (scripts/test.sh) runs each on its seed corpus with a
# fixed -seed (SEED, default 1) for a fixed number of inputs (RUNS), never for
# a time: a time limit would let a faster or idler machine reach inputs that a
# slower one does not, and one commit must always give one result. Choose RUNS
# so the target takes a few seconds of one core. scripts/fuzz.sh explores
# with random seeds. Every target links fuzz_setup (tests/fuzz/common) for the
# one-time library set-up its LLVMFuzzerInitialize should call.
function(ostrel_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS;SEED;RUNS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_SEED)
    set(F_SEED 1)
  endif()
  if(NOT F_RUNS)
    message(FATAL_ERROR "fuzz target ${F_NAME}: give RUNS, the number of inputs CI runs")
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} fuzz_setup)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  file(APPEND ${CMAKE_BINARY_DIR}/fuzz/targets.txt "${F_NAME} ${F_CORPUS} ${F_SEED} ${F_RUNS}\n")
  add_dependencies(fuzzers ${F_NAME})
endfunction()

# hall_link_lobby(<target>)
# Links the whole lobby library into a program and exports its symbols, as
# `hall` does, so game modules (and tests) see the classes the lobby exports.
# The export list (HallC_Src/main/HallExports.map) keeps the program's own
# copies of standard-library templates out of what it exports.
function(hall_link_lobby target)
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,hall_lobby>")
  set(exports ${CMAKE_SOURCE_DIR}/HallC_Src/main/HallExports.map)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${exports}")
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON LINK_DEPENDS ${exports})
endfunction()

# ostrel_link_test_paths()
# Called once after every suite is defined. A suite's definitions of the form
# NAME="value" (source folder, build folder, helper programs: paths that differ
# between checkouts) become NAME=testsupport::BuildPath("NAME") and the values
# move into one generated source per suite (support/TestPaths.h). Compiler
# command lines then no longer name the checkout, so a compiler cache shares
# the suites' objects between checkouts and build trees.
function(ostrel_link_test_paths)
  get_property(targets GLOBAL PROPERTY OSTREL_TEST_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(defs ${target} COMPILE_DEFINITIONS)
    if(NOT defs)
      continue()
    endif()
    set(kept "")
    set(entries "")
    set(index 0)
    foreach(def IN LISTS defs)
      if(def MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=\"(.*)\"$")
        set(name "${CMAKE_MATCH_1}")
        set(value "${CMAKE_MATCH_2}")
        list(APPEND kept "${name}=testsupport::BuildPath(\"${name}\")")
        string(APPEND entries "const testsupport::BuildPathEntry entry${index}(\"${name}\", \"${value}\");\n")
        math(EXPR index "${index} + 1")
      else()
        list(APPEND kept "${def}")
      endif()
    endforeach()
    if(index EQUAL 0)
      continue()
    endif()
    set_property(TARGET ${target} PROPERTY COMPILE_DEFINITIONS "${kept}")
    get_target_property(bindir ${target} BINARY_DIR)
    set(file "${bindir}/${target}_paths.cpp")
    file(GENERATE OUTPUT "${file}" CONTENT
      "// Generated by the build: where this test program finds its trees.\n#include \"support/TestPaths.h\"\n\nnamespace {\n${entries}} // namespace\n")
    target_sources(${target} PRIVATE "${file}")
  endforeach()
endfunction()

# ostrel_hide_symbols(<library>)
# A shared library (or the lobby library, whose program exports to game
# modules) exports only what it marks: everything is compiled hidden
# (-fvisibility=hidden -fvisibility-inlines-hidden) and the library's export
# macro (<LIB>_API in its own "...Api.h") gives back default visibility to
# the classes and functions other deliverables, game modules and the tests
# call. Calls inside the library then bind locally and its symbol table
# shows what the library offers.
function(ostrel_hide_symbols library)
  set_target_properties(${library} PROPERTIES C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
                                              VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# ostrel_include_root(<root> <folders...>): a folder of the build tree that
# holds a link to each of <folders> under its own name and nothing else, for
# a part whose sources name headers as "folder/File.h" and may see only
# those folders: with <root> as its include path, a header of any other
# folder does not compile. Links an earlier configuration made and this one
# does not are taken away (file(REMOVE) removes a link, never its target).
function(ostrel_include_root root)
  file(MAKE_DIRECTORY ${root})
  set(names)
  foreach(folder ${ARGN})
    get_filename_component(name ${folder} NAME)
    list(APPEND names ${name})
  endforeach()
  file(GLOB old_links LIST_DIRECTORIES true ${root}/*)
  foreach(link ${old_links})
    get_filename_component(name ${link} NAME)
    if(IS_SYMLINK ${link} AND NOT name IN_LIST names)
      file(REMOVE ${link})
    endif()
  endforeach()
  foreach(folder ${ARGN})
    get_filename_component(name ${folder} NAME)
    file(CREATE_LINK ${folder} ${root}/${name} SYMBOLIC)
  endforeach()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/FenceCheck.cmake)
set(OSTREL_FENCE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/FenceCheck.cmake)

# ostrel_fence(<target> FOLDER <folder> [SEES <folders...>] [ROOT <root>]
#              [OPEN <folders...>])
# The one fence of the project's layered trees: the platform's window
# layers, the protocol library's wings, the control kit and the lobby's
# wings. <target> compiles the sources of <folder> and sees <folder> and the
# folders SEES names, and nothing else of the tree <folder> stands in (its
# parent folder):
# - its include path: with ROOT, a folder of the build tree holding a link
#   to <folder> and to each folder SEES names (ostrel_include_root), for
#   sources that name headers as "folder/File.h"; without ROOT, <folder>
#   and those folders themselves, for headers named by their plain names.
#   OPEN adds folders outside the fence (the project top, through which the
#   lobby's wings reach the kit as "controls/...");
# - the check (FenceCheck.cmake) of every include of the target's sources
#   and of the headers beside them: one that climbs out of <folder> through
#   "..", or reaches into the tree through an OPEN folder, stops the
#   configuration, and the build whenever a checked file changes.
function(ostrel_fence target)
  cmake_parse_arguments(F "" "FOLDER;ROOT" "SEES;OPEN" ${ARGN})
  get_filename_component(folder "${F_FOLDER}" REALPATH BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(tree "${folder}" DIRECTORY)
  set(sees)
  foreach(seen ${F_SEES})
    get_filename_component(seen "${seen}" REALPATH BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND sees ${seen})
  endforeach()
  if(F_ROOT)
    ostrel_include_root(${F_ROOT} ${folder} ${sees})
    target_include_directories(${target} PRIVATE ${F_ROOT})
  else()
    target_include_directories(${target} PRIVATE ${folder} ${sees})
  endif()
  if(F_OPEN)
    target_include_directories(${target} PRIVATE ${F_OPEN})
  endif()

  # What is checked: the target's sources and the headers beside them.
  get_target_property(sources ${target} SOURCES)
  set(files)
  set(dirs)
  foreach(source ${sources})
    if(source MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(path "${source}" REALPATH BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND files ${path})
    get_filename_component(dir "${path}" DIRECTORY)
    list(APPEND dirs ${dir})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  foreach(dir ${dirs})
    file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
    list(APPEND files ${headers})
  endforeach()
  list(REMOVE_DUPLICATES files)

  ostrel_fence_check("${folder}" "${tree}" "${F_OPEN}" "${files}" refused)
  if(refused)
    list(JOIN refused "\n" text)
    message(FATAL_ERROR "Includes past the fence of ${folder}:\n${text}")
  endif()
  set(list ${CMAKE_CURRENT_BINARY_DIR}/${target}.fence.txt)
  list(JOIN files "\n" listed)
  file(CONFIGURE OUTPUT ${list} CONTENT "${listed}\n" @ONLY)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.fence)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DFENCE_FOLDER=${folder} -DFENCE_TREE=${tree} "-DFENCE_OPEN=${F_OPEN}"
            -DFENCE_LIST=${list} -DFENCE_STAMP=${stamp} -P ${OSTREL_FENCE_SCRIPT}
    DEPENDS ${files} ${list} ${OSTREL_FENCE_SCRIPT}
    COMMENT "Checking the includes of ${target} against its fence"
    VERBATIM)
  add_custom_target(${target}_fence DEPENDS ${stamp})
  add_dependencies(${target} ${target}_fence)
endfunction()

set(OSTREL_CALL_CHECK_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/CallCheck.py)

# ostrel_floor(<target> <folder> [BELOW <folders...>])
# Puts <folder> of <target>'s sources (its path below ostrel_call_check's
# ROOT: "present/sdl" for a back end's folder) on <target>'s floor plan,
# standing on the folders BELOW names: its objects may take symbols from
# those and from whatever they stand on in turn, and from no other folder.
function(ostrel_floor target folder)
  cmake_parse_arguments(F "" "" "BELOW" ${ARGN})
  list(JOIN F_BELOW " " below)
  set_property(TARGET ${target} APPEND PROPERTY OSTREL_FLOOR_PLAN "${folder}: ${below}")
endfunction()

# ostrel_call_check(<target> ROOT <folder> OBJECTS <targets...> [ALL])
# The check of calls beside the fence of includes (CallCheck.py): the target
# <target>_call_check reads the objects of the targets OBJECTS names as they
# are built, and fails when a folder below ROOT takes a symbol from a folder
# that <target>'s floor plan (ostrel_floor) does not put below it, naming the
# two folders, the symbols and the objects that take them; any two folders
# that take from each other are named too. With ALL it runs in every build,
# once each time an object changes; without, when it is built by name.
function(ostrel_call_check target)
  cmake_parse_arguments(C "ALL" "ROOT" "OBJECTS" ${ARGN})
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  get_filename_component(root "${C_ROOT}" REALPATH BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(RELATIVE_PATH root ${CMAKE_CURRENT_SOURCE_DIR} ${root})
  get_target_property(plan ${target} OSTREL_FLOOR_PLAN)
  list(JOIN plan "\n" listed)
  set(plan_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.floors.txt)
  file(CONFIGURE OUTPUT ${plan_file} CONTENT "${listed}\n" @ONLY)
  set(objects)
  foreach(part ${C_OBJECTS})
    list(APPEND objects "$<TARGET_OBJECTS:${part}>")
  endforeach()
  set(objects_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.objects.txt)
  file(GENERATE OUTPUT ${objects_file} CONTENT "$<JOIN:${objects},\n>\n")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.calls)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${Python3_EXECUTABLE} ${OSTREL_CALL_CHECK_SCRIPT} --nm ${CMAKE_NM} --plan ${plan_file}
            --objects ${objects_file} --root ${root} --stamp ${stamp}
    DEPENDS ${objects} ${plan_file} ${objects_file} ${OSTREL_CALL_CHECK_SCRIPT}
    COMMENT "Checking the calls between the folders of ${target} against its floors"
    VERBATIM)
  if(C_ALL)
    add_custom_target(${target}_call_check ALL DEPENDS ${stamp})
  else()
    add_custom_target(${target}_call_check DEPENDS ${stamp})
  endif()
  add_dependencies(${target}_call_check ${C_OBJECTS})
endfunction()
