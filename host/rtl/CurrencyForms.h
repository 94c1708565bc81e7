#pragma once

// The run-time's currency layouts, numbered as TFormatSettings::CurrencyFormat and NegCurrFormat count
// them: "$" stands for the currency string, "1" for the number. Internal to the run-time library.
inline constexpr const char* PositiveCurrencyForms[4] = {"$1", "1$", "$ 1", "1 $"};
inline constexpr const char* NegativeCurrencyForms[16] = {"($1)", "-$1",  "$-1",   "$1-",  "(1$)", "-1$",
                                                          "1-$",  "1$-",  "-1 $",  "-$ 1", "1 $-", "$ 1-",
                                                          "$ -1", "1- $", "($ 1)", "(1 $)"};
