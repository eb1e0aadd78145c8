// The bulletin's one screen: the logo, the heading, the framed table of the
// eight callers, the blinking prompt and the closing banner.
#pragma once

namespace lastcallers {

// Draws the logo, heading and table, then blinks the prompt until a key waits.
void DrawLastCallersScreen();
void ShowClosingBanner();

}  // namespace lastcallers
