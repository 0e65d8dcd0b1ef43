/*
 * Turns CLI11's description of an option into OptionFacts for the man page and completion. FactsOf
 * reads names, arity and flags, then picks apart the type name CLI11 builds from its checks to
 * find the value word, choices and range. OptionsOf puts a command's positionals before its named
 * options.
 */
#include "tools/modhost/OptionFacts.h"

#include <algorithm>

#include "host/Text.h"

namespace tools {
namespace {

// "a,b" as its items, empty ones left out.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    for (std::string& item : host::Split(text, ',')) {
        if (!item.empty()) items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

OptionFacts FactsOf(const CLI::Option& option) {
    OptionFacts facts;
    // Short names get one dash, long names two, short ones first; a positional has neither, which
    // is how OptionsOf tells it apart.
    for (const std::string& name : option.get_snames()) facts.names.push_back("-" + name);
    for (const std::string& name : option.get_lnames()) facts.names.push_back("--" + name);
    if (option.get_positional()) facts.positional = option.get_name(true);
    // A flag expects no use of a value at all, whatever the size of its type.
    facts.values = option.get_expected_max() == 0 ? 0 : std::max(option.get_type_size_max(), 1);
    // An expected maximum above 1 marks the option repeatable. A maximum of 0 makes `values` 0 (a
    // flag), and any option taking a value counts at least one word.
    facts.repeatable = option.get_expected_max() > 1;
    facts.required = option.get_required();
    facts.description = option.get_description();
    // Flags stop here, with value, choices and range left empty.
    if (facts.values == 0) return facts;
    // CLI11 appends each check's description to the type name: "TEXT:{a,b}",
    // "INT:INT in [1 - 10]", "UINT:SEED".
    const std::string type = option.get_type_name();
    const std::size_t colon = type.find(':');
    // With no colon, npos makes substr take the whole type name, such as "FILE".
    facts.value = type.substr(0, colon);
    if (colon == std::string::npos) return facts;
    const std::string check = type.substr(colon + 1);
    // "{a,b}" gives the choices a and b; the size test skips a bare "{}".
    if (check.size() > 2 && check.front() == '{' && check.back() == '}') {
        facts.choices = SplitList(check.substr(1, check.size() - 2));
    }
    const std::size_t open = check.find(" in [");
    if (open != std::string::npos && check.back() == ']') {
        // For "INT in [1 - 10]", open is 3, so the text starts at 8 and runs 15 - 3 - 6 = 6
        // characters, leaving "1 - 10" without the bracket.
        facts.range = check.substr(open + 5, check.size() - open - 6);
    }
    return facts;
}

std::vector<OptionFacts> OptionsOf(const CLI::App& command) {
    std::vector<OptionFacts> named, positionals;
    for (const CLI::Option* option : command.get_options()) {
        OptionFacts facts = FactsOf(*option);
        (facts.names.empty() ? positionals : named).push_back(std::move(facts));
    }
    // Each group keeps CLI11's order within itself.
    positionals.insert(positionals.end(), named.begin(), named.end());
    return positionals;
}

bool TakesPath(const OptionFacts& option) {
    return option.value == "FILE" || option.value == "PREFIX" || option.positional == "PLUGIN";
}

}  // namespace tools
