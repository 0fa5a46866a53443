// Patch files: the field splitter every text format reads its lines through.
#pragma once

#include <memory>

// A field handed out by the splitter: the caller's own copy.
using Champ = std::unique_ptr<char[]>;

// Views a caller-owned text as fields between separators; the text must outlive it.
class ZSTR_PARSER {
public:
    ZSTR_PARSER(const char* text, char separator) : separateur(separator), chaine(text) {}

    void set_separateur(char separator) { separateur = separator; }
    // Counts separators, not fields: "name;A=1;B=2;" gives 3.
    int get_nbr_champs() const;
    // Field n from 0, or null when it is missing or empty.
    Champ get_champ(int n) const;

    char separateur;
    const char* chaine;
};
