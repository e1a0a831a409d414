#pragma once

#include <cstddef>

// The word lists of the strength estimate and the passphrases, made by
// scripts/make-strength-data.py; every word is 8-bit (Latin-1) text in lower case.
namespace veilscript::word_tables {

// EFF's large list: 7,776 words chosen to be easy to spell and remember.
extern const char* const kEnglishPassphraseWords[];
extern const std::size_t kEnglishPassphraseWordCount;
// The most used words of Viggo Kann's Swedish thesaurus, most used first.
extern const char* const kSwedishPassphraseWords[];
extern const std::size_t kSwedishPassphraseWordCount;
// Common Swedish passwords, words, names and places, most common first, each also without its
// ring and dots (lösenord, losenord).
extern const char* const kCommonSwedishWords[];
extern const std::size_t kCommonSwedishWordCount;

}  // namespace veilscript::word_tables
