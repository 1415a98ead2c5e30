# One static library per layer. Each layer puts only its own folder on the
# include path of the layers above it, so an upward include fails to compile.
function(qs_layer name)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_DEPS})
  else() # a layer still without code
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${L_DEPS})
  endif()
endfunction()

# Tests of a layer: every *Test.cpp of the folder goes into one executable;
# files named *WineTest.cpp need a real Wine prefix and go into a second one,
# labelled "wine", that runs after the shared prefix has been made.
function(qs_layer_tests layer)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  file(GLOB wine CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*WineTest.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Support.cpp)
  list(REMOVE_ITEM all ${wine} "")
  if(all)
    add_executable(${layer}_tests ${all} ${helpers})
    target_link_libraries(${layer}_tests PRIVATE ${layer} test_support ${T_DEPS} GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${layer}_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${layer})
  endif()
  if(wine)
    add_executable(${layer}_wine_tests ${wine} ${helpers})
    target_link_libraries(${layer}_wine_tests PRIVATE ${layer} test_support ${T_DEPS} GTest::gtest_main GTest::gmock)
    # Property values must not be lists here: gtest_discover_tests splits them.
    gtest_discover_tests(${layer}_wine_tests DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS wine FIXTURES_REQUIRED wineprefix
                 ENVIRONMENT QS_TEST_WINEPREFIX=${QS_TEST_WINEPREFIX})
  endif()
endfunction()
