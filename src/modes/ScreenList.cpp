// The study screens the engine knows; a new screen adds its line here.
#include "modes/FollowSentenceScreen.h"
#include "modes/FollowTextScreen.h"
#include "modes/ModeEngine.h"
#include "modes/PlaybackScreen.h"
#include "modes/ReciteScreen.h"
#include "modes/RolePlayScreen.h"

namespace zelk {

void installStandardScreens(ModeEngine& engine) {
    engine.addScreen(std::make_unique<PlaybackScreen>(engine));
    engine.addScreen(std::make_unique<FollowSentenceScreen>(engine));
    engine.addScreen(std::make_unique<FollowTextScreen>(engine));
    engine.addScreen(std::make_unique<RolePlayScreen>(engine));
    engine.addScreen(std::make_unique<ReciteScreen>(engine));
}

}  // namespace zelk
