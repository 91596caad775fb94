// The study screens the engine knows; a new screen adds its line here.
#include "modes/AssembleScreen.h"
#include "modes/DictationScreen.h"
#include "modes/FollowSentenceScreen.h"
#include "modes/FollowTextScreen.h"
#include "modes/ListenPickScreen.h"
#include "modes/MockTestScreen.h"
#include "modes/ModeEngine.h"
#include "modes/PlaybackScreen.h"
#include "modes/QuestionDrillScreen.h"
#include "modes/ReciteScreen.h"
#include "modes/RolePlayScreen.h"
#include "modes/WordTrainerScreen.h"

namespace zelk {

// Builds the screens and hands their ownership to the engine. Constructors such as
// RolePlayScreen's look up their panel through engine.host() and create their widgets on it at
// once, so the host and its panels must exist before this call; with no panel found, that screen
// stays without widgets. The screens hold on to the engine, which therefore has to outlive them.
void installStandardScreens(ModeEngine& engine) {
    engine.addScreen(std::make_unique<PlaybackScreen>(engine));
    engine.addScreen(std::make_unique<FollowSentenceScreen>(engine));
    engine.addScreen(std::make_unique<ListenPickScreen>(engine));
    engine.addScreen(std::make_unique<DictationScreen>(engine));
    engine.addScreen(std::make_unique<AssembleScreen>(engine));
    engine.addScreen(std::make_unique<FollowTextScreen>(engine));
    engine.addScreen(std::make_unique<RolePlayScreen>(engine));
    engine.addScreen(std::make_unique<ReciteScreen>(engine));
    engine.addScreen(std::make_unique<MockTestScreen>(engine));
    engine.addScreen(std::make_unique<QuestionDrillScreen>(engine));
    engine.addScreen(std::make_unique<WordTrainerScreen>(engine));
}

}  // namespace zelk
