// Integer expressions of the script language: decimal numbers, true and false, registers (regN) and
// flags (flagN), the operators + - * / % with the usual precedence, and parentheses.
#pragma once
#include <cstdint>

// Computes the value of the expression. Returns 1 with the value in *result, or 0 when the text is
// not a valid expression. The text is changed in place: its blanks and tabs are removed. A division
// or remainder by zero fails with *result set to 0; other failures leave *result alone.
//  - numbers have 1 to 10 digits; one beyond 2,147,483,647 counts as 2,147,483,647;
//  - a leading "-" negates the first term (-5+3 is -2); any other operator needs two operands;
//  - arithmetic wraps around in 32 bits, "/" truncates toward zero, "%" takes the dividend's sign;
//  - at most 48 operands and operators, and at most 48 open parentheses at a time.
int Evaluate(char* text, std::int32_t* result);
