// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound.h"

namespace platform {

namespace {
ClickPlayerFactory& Factory() {
    static ClickPlayerFactory factory;
    return factory;
}
} // namespace

std::unique_ptr<ClickPlayer> CreateClickPlayer() {
    if (Factory()) return Factory()();
    return CreateAudioClickPlayer();
}

void InstallClickPlayerFactory(ClickPlayerFactory factory) {
    Factory() = std::move(factory);
}

} // namespace platform
