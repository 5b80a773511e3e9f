// The journal of the fixture tree.
#pragma once
