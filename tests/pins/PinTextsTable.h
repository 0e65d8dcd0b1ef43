// One table of pin description texts, with what every host of the modules
// must read from them: the list's choices and default, the audio pin's
// default and declared range, and whether the validator accepts the pins.
// Rows include texts modules from elsewhere write, which ours never do.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace pins_test {

struct PinTextsCase {
    const char* name;
    // The test plug-in's SE_PIN_TEXTS ("-": no text).
    const char* listExtra;
    const char* listDefault;
    const char* levelDefault;
    const char* levelExtra;
    // What they mean.
    std::vector<std::pair<std::string, std::int32_t>> choices;
    std::int32_t listDefaultValue;
    double levelDefaultVolts;
    std::optional<std::pair<double, double>> levelRange;
    bool describedWell;  // the validator's pin check passes

    std::string Environment() const {
        return std::string(listExtra) + "|" + listDefault + "|" + levelDefault + "|" + levelExtra;
    }
};

// For test names and messages (GoogleTest would print the bytes otherwise,
// padding included).
inline void PrintTo(const PinTextsCase& c, std::ostream* out) { *out << c.name; }

inline const std::vector<PinTextsCase>& PinTextsCases() {
    static const std::vector<PinTextsCase> cases = {
        {"plain",
         "LP,HP,BP,Notch",
         "0",
         "1000",
         "20000,0,20000,0",
         {{"LP", 0}, {"HP", 1}, {"BP", 2}, {"Notch", 3}},
         0,
         1000.0,
         {{0.0, 20000.0}},
         true},
        // An entry after "text=number" follows it, as in an enumeration.
        {"after_a_number", "A=5,B", "6", "0", "-", {{"A", 5}, {"B", 6}}, 6, 0.0, {}, true},
        {"numbers_out_of_order",
         "Two=2,Zero=0,One",
         "1",
         "0",
         "-",
         {{"Two", 2}, {"Zero", 0}, {"One", 1}},
         1,
         0.0,
         {},
         true},
        {"every_entry_numbered",
         "2=2,3=3,4=4",
         "2",
         "0",
         "-",
         {{"2", 2}, {"3", 3}, {"4", 4}},
         2,
         0.0,
         {},
         true},
        {"default_with_blanks",
         "LP,HP",
         " 1 ",
         "1000 ",
         "-",
         {{"LP", 0}, {"HP", 1}},
         1,
         1000.0,
         {},
         true},
        {"default_by_text",
         "LP,HP,BP",
         "BP",
         "0",
         "-",
         {{"LP", 0}, {"HP", 1}, {"BP", 2}},
         2,
         0.0,
         {},
         true},
        // A number names a value before a text names a choice.
        {"default_number_before_text",
         "1,2,3",
         "1",
         "0",
         "-",
         {{"1", 0}, {"2", 1}, {"3", 2}},
         1,
         0.0,
         {},
         true},
        {"default_names_no_choice", "X,Y", "Q", "0", "-", {{"X", 0}, {"Y", 1}}, 0, 0.0, {}, false},
        {"no_default", "X,Y", "-", "-", "-", {{"X", 0}, {"Y", 1}}, 0, 0.0, {}, true},
        {"empty_list", "", "0", "0", "-", {}, 0, 0.0, {}, false},
        {"blanks_around_entries",
         " A = 3 , B ,C ",
         "4",
         " 2.5",
         "-",
         {{"A", 3}, {"B", 4}, {"C", 5}},
         4,
         2.5,
         {},
         true},
        // An empty entry is no choice but keeps its number.
        {"empty_entry", "A,,C", "2", "0", "-", {{"A", 0}, {"C", 2}}, 2, 0.0, {}, true},
        {"range_low_to_high", "A", "0", "-3", "-5,5", {{"A", 0}}, 0, -3.0, {{-5.0, 5.0}}, true},
        {"range_high_to_low",
         "A",
         "0",
         "50",
         "20000,0",
         {{"A", 0}},
         0,
         50.0,
         {{0.0, 20000.0}},
         true},
        {"texts_not_numbers",
         "A=x,B=1.5,C",
         "0",
         "abc",
         "x,y",
         {{"A=x", 0}, {"B=1.5", 1}, {"C", 2}},
         0,
         0.0,
         {},
         false},
        {"range_of_one_number", "A", "0", "1e3", "7", {{"A", 0}}, 0, 1000.0, {}, true},
        {"infinite_default", "A", "0", "inf", "nan,1", {{"A", 0}}, 0, 0.0, {}, false},
    };
    return cases;
}

}  // namespace pins_test
