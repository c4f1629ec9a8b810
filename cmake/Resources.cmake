# The typeface and the logo are compiled into the module as binary data.
juce_add_binary_data (tovrin_resources
    NAMESPACE TovrinBinaryData
    HEADER_NAME TovrinBinaryData.h
    SOURCES
        ${CMAKE_CURRENT_SOURCE_DIR}/resources/Audiowide-Regular.ttf)
set_target_properties (tovrin_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)
