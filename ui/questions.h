#pragma once
#include <cstdint>

#include "ui/screens.h"

// The two-answer question of screen 6021.
constexpr int32_t kUIScreenQuestion = 6021;

// Opens the question (refused when the screen cannot be opened): the first
// answer calls the first callback with its value, the second the second.
// The callbacks close the question themselves. The update callback and the
// see-through flag belong to the screen's pages and are kept only.
bool UI_ShowQuestion(const char* firstText, const char* secondText, UIMessageCallback first, int32_t firstValue,
                     UIMessageCallback second, int32_t secondValue, UIMessageCallback update, int32_t updateValue,
                     int32_t seeThrough);
// A question is open and not answered yet.
bool UI_IsQuestionOpen();
const char* UI_GetQuestionText();
// Answers the open question: 1 the first answer, 2 the second. Nothing when
// none is open.
void UI_AnswerQuestion(int32_t answer);
