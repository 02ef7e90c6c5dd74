/*
 * Splits a text with two nested std::getline loops, at newlines and then at tabs; an empty line
 * gives a record without fields, and a tab that ends a line adds no empty field.
 */
#include "support/TabFields.h"

#include <sstream>

std::vector<std::vector<std::string>> TabFields(const std::string& strText)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(strText);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream f(line);
        for (std::string field; std::getline(f, field, '\t');)
            fields.push_back(field);
        lines.push_back(fields);
    }
    return lines;
}
