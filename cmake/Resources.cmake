# The typeface and the logo are compiled into the module as binary data.
# resources/kestrune_logo_small.png is drawn by tools/logo/make_logo.py.
juce_add_binary_data (tovrin_resources
    NAMESPACE TovrinBinaryData
    HEADER_NAME TovrinBinaryData.h
    SOURCES
        ${CMAKE_CURRENT_SOURCE_DIR}/resources/Audiowide-Regular.ttf
        ${CMAKE_CURRENT_SOURCE_DIR}/resources/kestrune_logo_small.png)
set_target_properties (tovrin_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)
