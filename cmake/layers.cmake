# One static library per folder of src/, each a layer that sees only its own headers and those
# of the layers it is built on. A layer's include path is a folder of links made at configure
# time (build/layers/<layer>/), holding its own folder and the folders below it and nothing
# else, so that an include that runs up a layer does not compile.
#
#   vantel3_layer(<folder> BELOW <layers it uses...>)   makes the target vantel3_<folder>;
#   its sources are added with target_sources() in the folder's own CMakeLists.txt.
function(vantel3_layer name)
  cmake_parse_arguments(LAYER "" "" "BELOW" ${ARGN})
  set(folders ${name})
  foreach(below IN LISTS LAYER_BELOW)
    get_property(known GLOBAL PROPERTY VANTEL3_LAYER_FOLDERS_${below} SET)
    if(NOT known)
      message(FATAL_ERROR "layer ${name}: ${below} must be declared before the layers above it")
    endif()
    get_property(below_folders GLOBAL PROPERTY VANTEL3_LAYER_FOLDERS_${below})
    list(APPEND folders ${below_folders})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set_property(GLOBAL PROPERTY VANTEL3_LAYER_FOLDERS_${name} ${folders})

  set(view ${CMAKE_BINARY_DIR}/layers/${name})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  foreach(folder IN LISTS folders)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${view}/${folder} SYMBOLIC)
  endforeach()

  add_library(vantel3_${name} STATIC)
  target_include_directories(vantel3_${name} PUBLIC ${view} ${CMAKE_BINARY_DIR}/generated)
  foreach(below IN LISTS LAYER_BELOW)
    target_link_libraries(vantel3_${name} PUBLIC vantel3_${below})
  endforeach()
endfunction()
