/*
 * Holds, for each study screen, a fixed table that pairs a control with its object name and its
 * place in the tall layout, and answers lookups by screen number. screenControls picks the table
 * and findControl searches it, so both give views into the same constant data, which lives as long
 * as the program. Row order is creation order, and a control appears once per table, since
 * findControl stops at the first match.
 */
#include "modes/StudyControls.h"

namespace zelk {

namespace {

using C = StudyControl;

// Button rows, tall-layout tops; the normal layout sits higher by a fixed amount.
constexpr int kMainTop = 531, kOptionTop = 533, kFirstToggle = 523, kSecondToggle = 543;
// Left edge and pitch of the main row: button k stands at 176 + 78 * k, so the first five lie at
// 176, 254, 332, 410 and 488.
constexpr int m0 = 176, step = 78;

constexpr ControlPlace kScreen1[] = {
    {C::English, "Sti_English_1", 16, kFirstToggle}, {C::Chinese, "Sti_Chinese_1", 16, kSecondToggle},
    {C::Play, "Sti_Play_1", m0, kMainTop},           {C::Stop, "Sti_Stop_1", m0 + step, kMainTop},
    {C::Circle, "Sti_Circle_1", m0 + 2 * step, kOptionTop}};
// AutoFollow and SongLead share the place (80, 523), and AutoSpeed and SongMusic share (80, 543).
// One pair covers the other if both are visible, so whoever shows these buttons has to pick one
// pair.
constexpr ControlPlace kScreen2[] = {
    {C::English, "Sti_English_2", 16, kFirstToggle},       {C::Chinese, "Sti_Chinese_2", 16, kSecondToggle},
    {C::AutoFollow, "Sti_AutoFollow_2", 80, kFirstToggle}, {C::AutoSpeed, "StiAutoSpeed_2", 80, kSecondToggle},
    {C::SongLead, "Sti_SongLead_2", 80, kFirstToggle},     {C::SongMusic, "Sti_SongMusic_2", 80, kSecondToggle},
    {C::Start, "Sti_Start_2", m0, kMainTop},               {C::Stop, "Sti_Stop_2", m0 + step, kMainTop},
    {C::Replay, "Sti_Replay_2", m0 + 2 * step, kMainTop},  {C::Compare, "Sti_Compare_2", m0 + 3 * step, kMainTop},
    {C::RecLead, "Sti_RecLead_2", m0 + 4 * step, kOptionTop},
    {C::Intonation, "Sti_Intonation_2", 364, 502}};  // right of the sentence bar
constexpr ControlPlace kScreen3[] = {
    {C::UserVoice, "Sti_UserVoice_3", 80, kFirstToggle}, {C::FilmVoice, "Sti_FilmVoice_3", 80, kSecondToggle},
    {C::Start, "Sti_Start_3", m0, kMainTop},             {C::Stop, "Sti_Stop_3", m0 + step, kMainTop},
    {C::Replay, "Sti_Replay_3", m0 + 2 * step, kMainTop}, {C::Delete, "Sti_Delete_3", m0 + 3 * step, kMainTop}};
constexpr ControlPlace kScreen4[] = {
    {C::English, "Sti_English_4", 16, kFirstToggle},     {C::Chinese, "Sti_Chinese_4", 16, kSecondToggle},
    {C::UserVoice, "Sti_UserVoice_4", 80, kFirstToggle}, {C::FilmVoice, "Sti_FilmVoice_4", 80, kSecondToggle},
    {C::Start, "Sti_Start_4", m0, kMainTop},             {C::Stop, "Sti_Stop_4", m0 + step, kMainTop},
    {C::Replay, "Sti_Replay_4", m0 + 2 * step, kMainTop}, {C::Delete, "Sti_Delete_4", m0 + 3 * step, kMainTop}};
// Screen 5's designed name of the learner's-voice switch differs in case.
constexpr ControlPlace kScreen5[] = {
    {C::English, "Sti_English_5", 16, kFirstToggle},     {C::Chinese, "Sti_Chinese_5", 16, kSecondToggle},
    {C::UserVoice, "Sti_Uservoice_5", 80, kFirstToggle}, {C::FilmVoice, "Sti_FilmVoice_5", 80, kSecondToggle},
    {C::Start, "Sti_Start_5", m0, kMainTop},             {C::Stop, "Sti_Stop_5", m0 + step, kMainTop},
    {C::Replay, "Sti_Replay_5", m0 + 2 * step, kMainTop}, {C::Delete, "Sti_Delete_5", m0 + 3 * step, kMainTop}};
// And screen 6's of the lead switch.
constexpr ControlPlace kScreen6[] = {
    {C::RecLead, "Sti_Reclead_6", 80, kOptionTop},    {C::Start, "Sti_Start_6", m0, kMainTop},
    {C::Stop, "Sti_Stop_6", m0 + step, kMainTop},     {C::Play, "Sti_Play_6", m0 + 2 * step, kMainTop},
    {C::Delete, "Sti_Delete_6", m0 + 3 * step, kMainTop}};
// RecLead's top, 533, falls halfway between those of SongLead (523) and SongMusic (543) in the
// same column, so a move of one has to take the other two into account.
constexpr ControlPlace kScreen7[] = {
    {C::RecLead, "Sti_RecLead_7", 80, kOptionTop},          {C::SongLead, "Sti_SongLead_7", 80, kFirstToggle},
    {C::SongMusic, "Sti_SongMusic_7", 80, kSecondToggle},   {C::Start, "Sti_Start_7", m0, kMainTop},
    {C::Stop, "Sti_Stop_7", m0 + step, kMainTop},           {C::Compare, "Sti_Compare_7", m0 + 2 * step, kMainTop},
    {C::Play, "Sti_Play_7", m0 + 3 * step, kMainTop}};
constexpr ControlPlace kScreen8[] = {
    {C::English, "Sti_English_8", 16, kFirstToggle}, {C::Chinese, "Sti_Chinese_8", 16, kSecondToggle},
    {C::Start, "Sti_Start_8", m0, kMainTop},         {C::Stop, "Sti_Stop_8", m0 + step, kMainTop},
    {C::Play, "Sti_Play_8", m0 + 2 * step, kMainTop}, {C::Compare, "Sti_Compare_8", m0 + 3 * step, kMainTop}};
constexpr ControlPlace kScreen9[] = {
    {C::Start, "Sti_Start_9", m0, kMainTop}, {C::Stop, "Sti_Stop_9", m0 + step, kMainTop},
    {C::Handle, "Sti_Handle_9", m0 + 2 * step, kMainTop}, {C::Answer, "Sti_Ans_9", m0 + 3 * step, kOptionTop}};
// Same places as screen 9; the object names differ, so a change of layout has to be made in both
// tables.
constexpr ControlPlace kScreen10[] = {
    {C::Start, "Sti_Start_10", m0, kMainTop}, {C::Stop, "Sti_Stop_10", m0 + step, kMainTop},
    {C::Handle, "Sti_Handle_10", m0 + 2 * step, kMainTop}, {C::Answer, "Sti_Ans_10", m0 + 3 * step, kOptionTop}};
// ShowSpell and ShowExplain share the place (16, 523), so only one can be seen there at a time.
// NextWord stands one pitch right of PlayWord, at 320 + 78 = 398.
constexpr ControlPlace kWords[] = {
    {C::ShowSpell, "StiButton_ShowSpell", 16, kFirstToggle},
    {C::ShowExplain, "StiButton_ShowExplain", 16, kFirstToggle},
    {C::ShowPhonetic, "StiButton_ShowPhonetic", 16, kSecondToggle},
    {C::Spell, "StiButton_Spell", 104, kMainTop},
    {C::Explain, "StiButton_Explain", 200, kMainTop},
    {C::PlayWord, "StiButton_Play_Word", 320, kMainTop},
    {C::NextWord, "StiButton_WordNext", 320 + step, kMainTop}};

}  // namespace

std::span<const ControlPlace> screenControls(int mode) {
    switch (mode) {
        case 1: return kScreen1;
        case 2: return kScreen2;
        case 3: return kScreen3;
        case 4: return kScreen4;
        case 5: return kScreen5;
        case 6: return kScreen6;
        case 7: return kScreen7;
        case 8: return kScreen8;
        case 9: return kScreen9;
        case 10: return kScreen10;
        case 11: return kWords;
    }
    // A number outside 1..11 gives an empty span, so a loop over it does nothing and findControl
    // ends in null.
    return {};
}

const ControlPlace* findControl(int mode, StudyControl control) {
    // Bound by reference: the address returned is that of the table's row, and a copy here would
    // leave a dangling pointer.
    for (const ControlPlace& place : screenControls(mode))
        if (place.control == control) return &place;
    return nullptr;
}

}  // namespace zelk
