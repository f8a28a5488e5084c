# brindemar_library(NAME DEPS lib...)
# One library per source folder, made of every .cpp in it. A folder that has
# no sources yet becomes an interface library so that dependants still link.
function(brindemar_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# brindemar_tests(NAME LIBS lib...)
# One GoogleTest program per test folder, made of every .cpp in it; each test
# case is registered with CTest. Tests run from the project root so that they
# find tools/ and tests/ fixtures by relative path.
function(brindemar_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources OR NOT BRINDEMAR_TESTS)
    return()
  endif()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name}_tests PRIVATE BRINDEMAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                   BRINDEMAR_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}_tests
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "BRINDEMAR_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# brindemar_bench(NAME LIBS lib...): one Google Benchmark program per folder.
function(brindemar_bench name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name}_bench ${sources})
  target_link_libraries(${name}_bench PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# brindemar_fuzz_dir(LIBS lib...)
# Every fuzz/<Name>.cpp beside the calling CMakeLists is a libFuzzer target
# (it defines LLVMFuzzerTestOneInput) with its seed corpus in
# fuzz/<Name>.corpus/. In the test build each becomes <Name>_replay, which runs
# the target over its seed corpus and is registered with CTest; with
# BRINDEMAR_FUZZ (clang) it becomes <Name>_fuzzer, listed for tools/fuzz.
function(brindemar_fuzz_dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB targets CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(source ${targets})
    get_filename_component(name ${source} NAME_WE)
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}.corpus)
    if(BRINDEMAR_FUZZ)
      add_executable(${name}_fuzzer ${source})
      target_link_libraries(${name}_fuzzer PRIVATE ${ARG_LIBS})
      target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
      set_property(GLOBAL APPEND PROPERTY BRINDEMAR_FUZZ_TARGETS
                   "${name}\t$<TARGET_FILE:${name}_fuzzer>\t${corpus}")
    elseif(BRINDEMAR_TESTS)
      add_executable(${name}_replay ${source} ${PROJECT_SOURCE_DIR}/tests/support/FuzzReplayMain.cpp)
      target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS})
      add_test(NAME Fuzz.${name}.SeedCorpus COMMAND ${name}_replay ${corpus}
               WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    endif()
  endforeach()
endfunction()

# Writes the list of fuzz targets (name, program, seed corpus) for tools/fuzz.
function(brindemar_write_fuzz_manifest)
  get_property(entries GLOBAL PROPERTY BRINDEMAR_FUZZ_TARGETS)
  list(JOIN entries "\n" text)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzz-targets.txt CONTENT "${text}\n")
endfunction()
