/*
 * Keeps a single two-answer question: showing one pushes its screen and fills the record, and
 * answering runs the chosen callback with its value.
 */
#include "ui/questions.h"

namespace {

struct Question {
    UIMessageCallback callbacks[2];
    int32_t values[2];
    const char* text;
    bool open;
};
Question s_question;

}  // namespace

bool UI_ShowQuestion(const char* firstText, const char*, UIMessageCallback first, int32_t firstValue,
                     UIMessageCallback second, int32_t secondValue, UIMessageCallback, int32_t, int32_t) {
    if (!UI_PushScreen(kUIScreenQuestion, 0)) return false;
    s_question = Question{{first, second}, {firstValue, secondValue}, firstText, true};
    return true;
}

bool UI_IsQuestionOpen() {
    return s_question.open && UI_IsScreenOnStack(kUIScreenQuestion);
}

const char* UI_GetQuestionText() {
    return s_question.text ? s_question.text : "";
}

void UI_AnswerQuestion(int32_t answer) {
    if (!UI_IsQuestionOpen() || (answer != 1 && answer != 2)) return;
    // Cleared before the callback runs, so a second answer is ignored and a question the callback
    // opens keeps its own flag.
    s_question.open = false;
    if (const UIMessageCallback callback = s_question.callbacks[answer - 1]) callback(s_question.values[answer - 1]);
}
