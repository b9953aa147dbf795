# The property panels' tests sit in a folder of their own, as their sources do.
file(GLOB designer_panel_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/panels/*.cpp)
list(APPEND srcs ${designer_panel_tests})
