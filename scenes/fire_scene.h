// Rising flames across the bottom of the screen for ten seconds.
#pragma once

void FireScene();
