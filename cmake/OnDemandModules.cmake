# Parts of the Linux program that bring libraries of their own, built as
# modules that platform/OnDemandModule loads when they are first needed. They
# live in lib/lantora of the build and of the installation; the build's
# programs (tests and benchmarks too) find them through their run path, the
# installed program beside its own folder.
include(GNUInstallDirs)
set(LANTORA_MODULE_SUBDIR ${CMAKE_INSTALL_LIBDIR}/lantora)
set(CMAKE_BUILD_RPATH ${PROJECT_BINARY_DIR}/${LANTORA_MODULE_SUBDIR})

# lantora_add_module(TARGET FILE SOURCES...): the module FILE.so; only what it
# marks Q_DECL_EXPORT is seen from outside.
function(lantora_add_module target file)
    add_library(${target} MODULE ${ARGN})
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${file}
        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${LANTORA_MODULE_SUBDIR}
        C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
    # A module may call nothing of libc itself (XInput's only hands out
    # addresses), yet a shared object is to name the C library it runs with.
    target_link_options(${target} PRIVATE LINKER:--push-state,--no-as-needed,-lc,--pop-state)
    install(TARGETS ${target} LIBRARY DESTINATION ${LANTORA_MODULE_SUBDIR})
endfunction()
