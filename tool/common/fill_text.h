// Fills a text's "%s" and "%d" places in order with given values. Values are never read as a
// format, so a name from a device or a file cannot change what the text does.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

std::string FillText(std::string_view format, std::initializer_list<std::string> values);
