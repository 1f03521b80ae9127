# The renderer's folders are layers, lowest first: a file includes headers
# of its own folder and of the folders below it, never of one above, so that
# no two folders include each other. main.cpp, beside the folders, is above
# them all. Run as cmake -DROOT=<the renderer's folder> -P folder-layers.cmake.
set(layers base sources colour host program)

file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/*.h ${ROOT}/*.cpp)
list(LENGTH layers top)
set(faults "")
foreach(file ${files})
  get_filename_component(name ${file} NAME)
  if(file MATCHES "^([^/]+)/")
    list(FIND layers ${CMAKE_MATCH_1} layer)
    if(layer EQUAL -1)
      string(APPEND faults "\n  ${file}: the folder ${CMAKE_MATCH_1}/ has no place among the layers")
    endif()
  else()
    set(layer ${top})
  endif()
  set(layer_${name} ${layer})
endforeach()

foreach(file ${files})
  get_filename_component(name ${file} NAME)
  file(STRINGS ${ROOT}/${file} includes REGEX "^#include \"")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" included "${line}")
    get_filename_component(included ${included} NAME)
    if(DEFINED layer_${included} AND layer_${included} GREATER layer_${name})
      list(GET layers ${layer_${included}} above)
      string(APPEND faults "\n  ${file} includes ${included}, of ${above}/ above it")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "The renderer's folders include upwards (${layers}):${faults}")
endif()
