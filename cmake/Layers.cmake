# The layers of src/, lowest first. Each folder is a static library
# lantora_<folder>, and a layer uses only itself and what its row names: its
# sources include headers of those folders alone (the "layers" test reads every
# #include with CheckLayers.cmake), and its library links those libraries alone
# (lantora_check_layer_links() stops the configuration otherwise). Qt modules
# count too, so that no layer below ui/ sees a QtWidgets header.
set(LANTORA_LAYERS "")
macro(lantora_layer name)
    list(APPEND LANTORA_LAYERS ${name})
    set(LANTORA_LAYER_USES_${name} ${ARGN})
endmacro()

lantora_layer(platform     Qt6::Core Qt6::Network Qt6::DBus)
lantora_layer(schedule     platform Qt6::Core)
lantora_layer(settings     schedule platform Qt6::Core)
lantora_layer(run          schedule platform Qt6::Core)
lantora_layer(housekeeping schedule platform Qt6::Core)
lantora_layer(show         settings run schedule platform Qt6::Core)
lantora_layer(fleet        show settings run schedule platform Qt6::Core Qt6::Network)
lantora_layer(ui           fleet show housekeeping run settings schedule platform
                           Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network)
lantora_layer(app          ui fleet show housekeeping run settings schedule platform
                           Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network)

function(lantora_check_layer_links)
    foreach(layer IN LISTS LANTORA_LAYERS)
        get_target_property(links lantora_${layer} LINK_LIBRARIES)
        foreach(link IN LISTS links)
            if(link MATCHES "^lantora_(.+)$")
                set(used ${CMAKE_MATCH_1})
            elseif(link MATCHES "^Qt6::")
                set(used ${link})
            else()
                continue() # system libraries are the layer's own business
            endif()
            if(NOT used STREQUAL layer AND NOT used IN_LIST LANTORA_LAYER_USES_${layer})
                message(FATAL_ERROR "lantora_${layer} links ${link}, which is not in the row of "
                    "${layer} in cmake/Layers.cmake")
            endif()
        endforeach()
    endforeach()
endfunction()
