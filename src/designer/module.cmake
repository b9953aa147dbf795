# The property panels sit in a folder of their own.
file(GLOB designer_panel_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/designer/panels/*.cpp)
target_sources(tallisyn_designer PRIVATE ${designer_panel_srcs})
