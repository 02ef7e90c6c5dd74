// The on-disk form of one registry key: the text file ".values" in the key's folder, which
// names the key (letter case preserved) and holds its typed values in the order they were
// first set; and the folder name under which a key of a given name is stored.
#pragma once

#include "platform/registry/RegValue.h"

#include <string>
#include <string_view>
#include <vector>

class CRegKeyFile {
public:
    std::u16string m_strName;          // the key's own name; empty in a root's file
    std::vector<CRegValue> m_aValues;

    // Reads the file's text; false when it is not a well-formed key file.
    bool Parse(std::string_view text);
    std::string Format() const;

    // The value of that name (ASCII letters compared without case), or nullptr.
    CRegValue* Find(std::u16string_view strName);
    const CRegValue* Find(std::u16string_view strName) const;
    // Removes the value of that name; false when there is none.
    bool Remove(std::u16string_view strName);

    // The folder that holds the key of that name: the name with A-Z folded to a-z, letters,
    // digits, " -_.,+()" (a leading '.' excepted) and non-ASCII characters kept as UTF-8,
    // every other unit written "%xxxx"; an encoding longer than 200 bytes is cut and ends
    // in "%~" and a hash of the whole name. Equal names without regard to case share it.
    static std::string FolderName(std::u16string_view strName);
};

// Names of keys and values compare with A-Z and a-z taken as equal, as WcsICmp does.
bool RegNamesEqual(std::u16string_view a, std::u16string_view b);
// Orders names the way enumeration lists them: by their units with A-Z folded to a-z.
bool RegNameLess(std::u16string_view a, std::u16string_view b);
