# Adds every source and header below the calling folder to a library target,
# leaving out tests/ and fakes/, and adds each tests/ folder found there.
# Folders are rooms of one library, so new files need no CMake edit.
function(sentrel_add_folder target)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER files EXCLUDE REGEX "/(tests|fakes)/")
  if(files)
    target_sources(${target} PRIVATE ${files})
  endif()
  if(SENTREL_TESTS)
    file(GLOB_RECURSE test_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    list(FILTER test_lists INCLUDE REGEX "/tests/CMakeLists.txt$")
    foreach(list_file ${test_lists})
      get_filename_component(dir ${list_file} DIRECTORY)
      file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${dir})
      add_subdirectory(${dir} ${CMAKE_CURRENT_BINARY_DIR}/${rel})
    endforeach()
  endif()
endfunction()
