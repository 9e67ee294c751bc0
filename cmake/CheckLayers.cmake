# cmake -DSOURCE_DIR=<folder> -P CheckLayers.cmake
# Fails when a source file under SOURCE_DIR includes a header of a layer that
# its own layer may not use (see Layers.cmake), or when a folder there belongs
# to no layer.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

set(faults "")
file(GLOB folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
foreach(folder IN LISTS folders)
    if(IS_DIRECTORY ${SOURCE_DIR}/${folder} AND NOT folder IN_LIST LANTORA_LAYERS)
        list(APPEND faults "${folder}/ belongs to no layer")
    endif()
endforeach()

foreach(layer IN LISTS LANTORA_LAYERS)
    file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
        ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp ${SOURCE_DIR}/${layer}/*.c)
    foreach(file IN LISTS files)
        file(STRINGS ${SOURCE_DIR}/${file} includes
            REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][A-Za-z_]+/")
        foreach(line IN LISTS includes)
            string(REGEX MATCH "[\"<][A-Za-z_]+/[^\">]*" header "${line}")
            string(REGEX MATCH "[A-Za-z_]+" used "${header}")
            string(SUBSTRING "${header}" 1 -1 header)
            if(used IN_LIST LANTORA_LAYERS AND NOT used STREQUAL layer
                    AND NOT used IN_LIST LANTORA_LAYER_USES_${layer})
                list(APPEND faults "${file} includes ${header}: ${layer} may not use ${used}")
            endif()
        endforeach()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "Includes against the layer table in cmake/Layers.cmake:\n  ${text}")
endif()
