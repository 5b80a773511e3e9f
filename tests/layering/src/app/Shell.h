// The shell of the fixture tree.
#pragma once
