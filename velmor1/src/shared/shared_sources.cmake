# The codec map, the codec-library loader and the directory walk have one
# implementation, compiled into both the core library and velmor1 so that the
# two can never differ. velmor_add_shared_sources(<target>) adds it to a target.
set(VELMOR_SHARED_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
file(GLOB VELMOR_SHARED_SOURCES CONFIGURE_DEPENDS ${VELMOR_SHARED_SOURCE_DIR}/*.cpp)

function(velmor_add_shared_sources target)
  target_sources(${target} PRIVATE ${VELMOR_SHARED_SOURCES})
  target_include_directories(${target} PRIVATE
    ${VELMOR_SHARED_SOURCE_DIR}/../../include ${VELMOR_SHARED_SOURCE_DIR})
  # Where the loader finds plug-ins without any variable set: the build
  # tree's plug-in directory, or the install's for an installed library.
  set_property(SOURCE ${VELMOR_SHARED_SOURCES} TARGET_DIRECTORY ${target} APPEND PROPERTY
    COMPILE_DEFINITIONS
      VELMOR_BUILD_PLUGIN_DIR="${CMAKE_BINARY_DIR}/plugins"
      VELMOR_INSTALL_PLUGIN_DIR="${CMAKE_INSTALL_FULL_LIBDIR}/velmor"
      VELMOR_INSTALL_LIB_DIR="${CMAKE_INSTALL_FULL_LIBDIR}")
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
endfunction()
