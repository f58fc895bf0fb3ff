// The console's choices, the messages of the campaign's rows and their briefing movies with
// subtitles.
#include "tools/sampledata/briefings.h"

#include "platform/video/movie_writer.h"
#include "shell/bytes.h"
#include "tools/sampledata/fonts.h"
#include "tools/sampledata/sampledata.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr SampleText kTexts[] = {
    // The console's choices.
    {786, "Briefing"}, {787, "Equipment"}, {788, "Launch"},
    // The equipment screen: the craft's names, the labels of their three ratings and type
    // number, and those of a weapon's four ratings.
    {798, "Scout"}, {800, "Hauler"}, {804, "Lancer"}, {816, "Warden"}, {818, "Corsair"},
    {822, "Shade"}, {829, "Speed"}, {830, "Armour"}, {831, "Firepower"}, {882, "Type"},
    {884, "Damage"}, {885, "Range"}, {886, "Rate"}, {887, "Load"},
    // Shared by every row: the way home, the closed gate, the drive and the target groups.
    {283, "Return to the city now."}, {986, "This passage leads to other waters."},
    // A deployable load (a turret, a piece of salvage) let go: set up where it was let go, or not.
    {960, "Set down in place."}, {251, "It cannot be set down here."},
    {1072, "W and S now climb and dive."}, {1073, "W and S move you forward again."},
    {980, "Target group destroyed."},
    // The wheeled craft handed over on its wheels: how it drives, how to fold the wheels from
    // the tool current (E alone, or R so many times first), and the wheels folded.
    {1074, "Your craft is on its wheels. W drives it."},
    {1075, "E folds the wheels."}, {1076, "R, then E, folds the wheels."},
    {1077, "R twice, then E, folds the wheels."},
    {1078, "R three times, then E, folds the wheels."},
    {1079, "R four times, then E, folds the wheels."},
    {1080, "The wheels are folded. W and Q now swim."},
    // Row 1: the collecting race.
    {288, "Collect the glowing rocks for the city."}, {723, "Use the geiger counter to find them."},
    {724, "The race lasts nine minutes."}, {317, "Crystal ore identified."},
    {296, "Bring what you carry to the marked beacon."}, {297, "Your hold is filling up."},
    {299, "Unload at the door by the marked beacon."}, {300, "R picks the suction tool, E switches it on."},
    {303, "Suck up the rocks you find."}, {908, "Thirty seconds left."},
    {1900, "Unloaded. Your rocks count for the city."},
    {914, "Rival one has unloaded."}, {897, "Rival one is in the lead."},
    {624, "Rival two has unloaded."}, {913, "Rival two is in the lead."},
    {898, "Rival two beat you."}, {899, "You beat rival two."},
    {621, "You delivered nothing."}, {305, "The race is over."},
    {323, "Rival two"}, {324, "Unload here"}, {325, "Rival one"}, {53, "Ore"}, {394, "Gauge"},
    {732, "Rival two"}, {733, "Rival one"}, {737, "Carried"}, {738, "Delivered"}, {739, "You"},
    // Row 2: the radiation source.
    {96, "Find the source of the radiation."}, {126, "Follow the geiger reading."},
    {910, "The source lies in the old mine."}, {127, "The reading is strong here."},
    {128, "Identify the source first."}, {130, "Destroy the radiation source."},
    {132, "Return to the console for a new tool."}, {97, "Use the new tool on the source."},
    {135, "The source is destroyed."}, {112, "Clean up the spill."},
    {108, "Fill the gauge with waste."}, {116, "The gauge is half full."},
    {117, "Watch out for the creature."}, {118, "Report back to the city."},
    {119, "The gauge is full."}, {120, "The gauge is a quarter full."},
    {121, "Keep collecting the waste."}, {122, "The spill spreads."},
    {123, "Scan the area."}, {134, "Keep away from the source."}, {136, "Well done."},
    {195, "The mine is clean."}, {702, "The waste is safe."},
    // Row 3: the cargo escort.
    {597, "Escort the cargo drone."}, {598, "Keep the drone in sight."},
    {600, "Hold here and wait for the drone."}, {606, "Guide the drone to the station."},
    {608, "The cargo is delivered."}, {619, "The drone was lost."},
    {676, "The cargo is gone."}, {915, "Pirates sighted."},
    {916, "Protect the drone."}, {917, "Job done. Return to the city."},
    // Row 4: the raiders at the base.
    {232, "Raiders approach the base."}, {233, "The first raider attacks."},
    {234, "The second raider attacks."}, {235, "The third raider attacks."},
    {272, "Defend the base."}, {727, "The base is under fire."},
    {742, "Raider hit."}, {743, "Good shot."}, {746, "Keep firing."},
    {745, "All raiders are gone."}, {911, "The base is safe."}, {912, "Return to the city."},
    {941, "Our craft is badly hit and turns back."}, {1279, "Head for home."},
    // Row 5: the jellyfish trail.
    {166, "Follow the jellyfish trail down."}, {159, "Meet the escort."},
    {163, "Stay with the escort."}, {164, "Dive deeper."}, {150, "Follow the glowing trail."},
    {168, "The bottom is reached."}, {169, "Scan the wreck."}, {149, "The wreck is scanned."},
    {648, "Surface now."}, {796, "The escort is lost."}, {797, "Head back to the city."},
    {156, "The trail ends here."}, {1330, "Well done, pilot."}, {151, "Keep close to the trail."},
    {644, "A jellyfish stings."}, {645, "Avoid the jellyfish."}, {646, "The hull is stung."},
    // Row 6: the carrier convoy.
    {56, "Meet the carrier convoy."}, {57, "Guard the carriers."},
    {60, "Pick up the container."}, {63, "Take the container to the drop."},
    {64, "The container is dropped."}, {65, "The next carrier is ready."},
    {67, "Pirates attack the convoy."}, {69, "Drive off the pirates."},
    {71, "The convoy moves on."}, {73, "The drop point is marked."},
    {79, "Carry the second container."}, {81, "Carry the third container."},
    {84, "All containers are delivered."}, {88, "A carrier is under fire."},
    {94, "The convoy was lost."}, {95, "Follow the convoy."}, {640, "Wait for the carrier."},
    {653, "Release the container."}, {922, "The carrier is destroyed."},
    {923, "The container is lost."}, {925, "Hold your fire."}, {926, "Friendly fire."},
    {927, "Stop firing at the carrier."}, {929, "The carrier was shot down."},
    {1289, "Good work. That part is done."},
    // Row 7: the escort through the rocks.
    {344, "Lead the escort through the rocks."}, {345, "Watch for falling rocks."},
    {346, "The escort is through."}, {347, "Take the second route."},
    {348, "The route is blocked."}, {349, "Clear the rocks."}, {687, "Rocks are falling."},
    {688, "Keep the escort moving."}, {689, "Hurry."}, {690, "The goal is near."},
    {691, "The escort is hit."}, {692, "The cut is open."}, {693, "Turn back."},
    {694, "The escort is safe."}, {695, "Follow the beacon."}, {696, "Take the first route."},
    {697, "Clear the way."}, {698, "The second route is open."}, {699, "Rocks ahead."},
    {700, "Keep going."}, {985, "The escort was lost."},
    // Row 8: the salvage.
    {244, "Salvage the wreck."}, {245, "All clear."}, {246, "Pirates are coming."},
    {252, "Defend the salvage."}, {253, "Salvage recovered."}, {254, "Find the wreck."},
    {256, "Lift the cargo."}, {260, "More pirates."}, {243, "The salvage was lost."},
    {261, "Not enough was saved."},
    // Row 9: the fifteen raiders.
    {931, "Defend the relay."}, {934, "Raiders incoming."}, {935, "Hold them off."},
    {932, "The relay is hit."}, {933, "The relay is destroyed."}, {937, "Wave cleared."},
    {943, "The relay was lost."}, {944, "Fifteen raiders in all."}, {946, "Last wave."},
    {947, "The raiders retreat."}, {948, "Raider down."}, {949, "Another one down."},
    {952, "Good hit."}, {953, "Keep it up."},
    // Map labels of rows 2 to 18 (those of rows 8 and 16, and of rows 6 and 18, are shared).
    {399, "Source"}, {146, "Base"}, {144, "Marked post"}, {685, "Goal"}, {140, "Site"}, {142, "Site"},
    // Row 10: the three stranded craft.
    {678, "Trapped craft"}, {725, "Disabled craft"},
    {1015, "Three of our craft are stranded."}, {1016, "Their air will not last long."},
    {1017, "Find them and bring them home."}, {1020, "The stranded craft need you."},
    {1021, "You left the stranded craft to die."},
    {1022, "This craft is pinned under rocks."}, {1023, "This craft has lost its drive."},
    {1024, "This craft is pinned under rocks."},
    {1025, "Do not leave the first craft."}, {1026, "Stop! You are harming the craft."},
    {1027, "The craft is free and heads home."}, {1028, "The first craft has sunk."},
    {1029, "The disabled craft has sunk."}, {1030, "The last craft has sunk."},
    {1031, "We lost one. Save the others."}, {1032, "Two craft are lost."},
    {1033, "The first craft is home."}, {1034, "The disabled craft is home."},
    {1035, "The last craft is home."}, {1036, "You destroyed a stranded craft."},
    {1037, "Stop! The craft cannot take it."}, {1038, "Stop! You are harming the craft."},
    {1039, "Do not leave the disabled craft."}, {1040, "Do not leave the last craft."},
    {1041, "Tow it to the drop point by the city."}, {1042, "The craft is free and heads home."},
    {1043, "It is over. Not all came home."}, {1044, "All three craft are safe."},
    {1088, "This craft is sinking."}, {1094, "You destroyed a sinking craft."},
    // Row 10: each craft's step, the pinned ones freed by shots, the disabled one gripped.
    {2164, "Space: shoot the rocks off the craft."},
    {2165, "Free the next marked craft from its rocks."},
    {2166, "R picks the magnet. E grips the craft."},
    // Row 11: equipment from the city, then the way to the outer waters.
    {973, "New equipment waits in the city."}, {974, "Dock and visit the console."},
    {975, "Then fly to the marked post."}, {976, "Head for the city docks."},
    {977, "Dock at the city."}, {978, "Fly to the beacon at the post."},
    {981, "Destroy the marked target."}, {983, "Target destroyed."},
    {984, "Take the passage to the outer waters."}, {988, "Well done. You have the hang of it."},
    // Row 12: the ambush on level 1.
    {995, "Pirates were seen near the site."}, {996, "Approach with care."},
    {998, "Fly on to the site."}, {1002, "You are at the site. Look around."},
    {1007, "It is a trap!"}, {1008, "Fight them off."},
    {1009, "More pirates are coming."}, {1010, "Get out through the passage."},
    // Row 13: the pirates at the outpost.
    {1095, "Pirates threaten the outpost."}, {1096, "Help our craft drive them off."},
    {1097, "Destroy all four pirates."}, {1098, "Get back into the fight."},
    {1099, "The pirates are beaten."}, {1100, "You left our craft alone."},
    {1101, "Got one."}, {1102, "That one is down."}, {1103, "Nice shooting."},
    // Row 14: the cargo, the guarded object and the drone.
    {405, "We have three jobs for you."}, {760, "Take the cargo to its receiver."},
    {761, "Destroy the guarded object."}, {762, "Lift the cargo with the magnet."},
    {763, "Find the guarded object."}, {764, "The cargo lies here."},
    {766, "Now pick up the cargo."}, {767, "The guarded object still stands."},
    {768, "Seek out the guarded object."}, {769, "This is where the cargo goes."},
    {770, "Guarded object destroyed."}, {771, "The cargo still waits for you."},
    {772, "The cargo is delivered."}, {773, "Find the drone and bring it in."},
    {1045, "The drone follows you."}, {1046, "Lead the drone home."},
    {1056, "A drone is lost nearby."}, {1083, "Find the lost drone."},
    {1085, "All done. Well flown."}, {1086, "The drone is home."},
    {1087, "Now bring the drone home."}, {1193, "The cargo is wrecked."},
    // Row 15: the site to the north.
    {1374, "Fly to the marked site."}, {1375, "The site is still waiting."},
    {1378, "Target destroyed. Well done."},
    // Row 34: the scarab's fight, told as it goes.
    {1441, "Its ring holds you. A and D turn you."},
    {1442, "Stone balls roll at you. Space fires."},
    {1443, "Marked flies hatch. Q, Z climb and dive."},
    {1444, "Its laser burns. C slides. Shoot its back!"},
    {1445, "It is down. W takes you to its prize."},
    // Row 34's aim, told as the fight first needs it: the mouse at the ring, the nose's keys (as
    // the controls' help names them) at the flies, which fly above the craft.
    {2300, "Aim with the mouse: it turns you finely."},
    {2301, "Flies above? Up and Down tilt your nose."},
    // Beside the marker's distance: what it marks.
    {1446, "Scarab"}, {1447, "Fly"}, {1448, "Prize"},
    // Row 16: the jellyfish swarms.
    {1239, "Clear both jellyfish zones. One is marked."}, {1241, "The swarms have grown too big."},
    {1242, "All jellyfish are gone."}, {1307, "Zone B is reached."},
    {35, "Something moves here."}, {36, "Search zone B."}, {37, "Zone B. Stay alert."},
    {38, "Pirates! It is an ambush."},
    // Row 17: the checkpoint race.
    {1252, "Racers, take your places."}, {1253, "The race starts soon."},
    {1254, "Three."}, {1255, "Two."}, {1256, "One."}, {1257, "Go!"},
    {1258, "The rival takes the lead."}, {1259, "The rival is ahead."},
    {1260, "The rival pulls away."}, {1261, "Our racer is catching up."},
    {1262, "Our racer takes the lead."}, {1263, "Our racer is flying well."},
    {1266, "You have won the race."}, {1269, "The race is over. You lost."},
    // Row 18: the beam carrier.
    {1267, "A beam carrier is burning our posts."}, {1268, "Meet our escort at the post."},
    {1270, "The carrier has stopped."}, {1271, "Go with the escort."},
    {1272, "Follow the escort."}, {1273, "The carrier moves on. Find it."},
    {1274, "There is the carrier."}, {1275, "Attack the carrier."},
    {1276, "The escort attacks alone."}, {1277, "The escort is hit and goes home."},
    {1278, "The carrier and its guards are gone."}, {1281, "The carrier finished its run."},
    // Row 19: the expedition to level 1.
    {1118, "Take the passage to the outer waters."}, {1119, "Our craft waits for you there."},
    {1121, "Find the guarded target."}, {1122, "Our craft is lost."},
    {1123, "The way home is closed for now."}, {1124, "Find the marked beacon."},
    {1125, "That is the beacon."}, {1126, "Keep looking for the beacon."},
    {1128, "Head back to the city's waters."}, {1136, "Good to see you. Follow me."},
    {1137, "Keep searching the outer waters."},
    // Row 20: the mining site held with a borrowed craft.
    {1244, "Take the borrowed craft."}, {1186, "Guard the mining site."},
    {1187, "Creatures will drop on the site from above."}, {1247, "Hold out until the time is up."},
    {1248, "The mining site held."},
    // Row 20's status display: the guarded parts of the mining site, then the site itself.
    {2200, "Station"}, {2201, "Output"}, {2202, "Middle"}, {2203, "Base"}, {2204, "Main"}, {2205, "Site"},
    // Rows 21 and 22: down to level 3.
    {684, "Way point"},
    {1111, "The gate to the deep below is open."}, {1112, "Dive down to the way point."},
    {1113, "Dive down to the way point."}, {1115, "Good. Go through the gate."},
    {1116, "The way to the deep below waits."},
    {1104, "This is the deep below. Look around."}, {1105, "Strange machines work here."},
    {1106, "Follow the crawlers."}, {1107, "Keep out of their way."},
    {1108, "Crawlers identified."}, {1109, "Drone identified."},
    {1132, "Back home. Report to the city."},
    // Row 26: the switch network of level 4.
    {24, "Ram the switches to work them."}, {25, "The switches drive this level."},
    {26, "The chamber has fallen in."}, {27, "Find the next switch."},
    {28, "A door has opened."}, {29, "A lift is working."}, {30, "The way is open."},
    {31, "Suck up the gravel and take it home."}, {32, "You carry gravel. Go home."},
    {33, "The machine starts."}, {1130, "Unload the gravel at the store."},
    // Row 26: the guard door's switch, the final switch in it, the gravel, home.
    {2169, "Ram the marked switch to lift the door."},
    {2170, "The door is up. Ram the marked switch."},
    {2171, "R picks the suction tool, E takes gravel."},
    {2172, "Take the gravel home to the city."},
    // Row 27: the spore attack.
    {249, "The ground is shaking."}, {250, "An eruption!"}, {255, "Stay clear of the blast."},
    {257, "Escort our craft to the goal."}, {1285, "Spores! Destroy them."},
    {1290, "The spores are gone."}, {1291, "The hive is empty."},
    {1292, "Head back to the city."}, {1293, "Well done."},
    // Row 29: the wreck of level 2, its switch rows, and the ship.
    {1356, "This is the great wreck."}, {1357, "Our ship waits by the wreck."},
    {1358, "Rows of switches work its doors and lights."},
    {1359, "A wrong switch resets its whole row."}, {1360, "Mines bob in the water here."},
    {1361, "Keep clear of the mines."}, {1362, "Open the marked door to the gate beyond."},
    {1364, "The wreck is watching you."}, {1366, "Get back to the ship and keep it safe."},
    // Row 29: the gate behind the door, once the door is up.
    {2154, "The door is up. Dive into the marked gate."},
    // Rows 30 and 31: the locks of level 5 and the machine hall of level 7.
    {1365, "Ram the three lock switches."},
    // Row 30: each lock as it falls, the final switch behind the final gate, the gate on.
    {2150, "One lock set. Ram the next marked switch."},
    {2151, "Two locks set. Ram the last marked switch."},
    {2152, "The locks are open. Ram the marked switch."},
    {2153, "Take the marked gate on to level 7."},
    // Row 32: the code lock's three codes, the valves, the mirrors, the collector.
    {2155, "Shoot each marked lock button with Space."},
    {2156, "Next code. Shoot each marked button."},
    {2157, "Last code. Shoot each marked button."},
    {2158, "Shoot each marked valve as it stands up."},
    {2159, "Shoot the marked mirror to aim its beam."},
    {2160, "Beams lit. Fly into the marked collector."},
    // Row 31: each step in the machine hall as it comes (the switch is the row's note, 2031):
    // the hall, the mummy, the seven parts and the suck-up that takes them, the deposit and each
    // part in, the lever and the magnet, the climb, the valve and the gate.
    {2100, "Go through the open door into the hall."},
    {2101, "The mummy! Space fires: shoot off its arms."},
    {2114, "It holds you half turned across a plane."},
    {2118, "Half turned, W and S move you along it."},
    {2119, "A and D turn you to face it, and back."},
    {2124, "Green kits on the plane repair you."},
    {2102, "Now shoot the plate off its chest."},
    {2104, "The mummy dropped seven machine parts."},
    {2103, "R picks the suck-up. Hold E over a part."},
    {2105, "Bring the parts to the marked deposit."},
    {2106, "The suck-up holds four parts at a time."},
    {2107, "One part is in. Six are left."}, {2108, "Two parts are in. Five are left."},
    {2109, "Three parts are in. Four are left."}, {2110, "Four parts are in. Three are left."},
    {2111, "Five parts are in. Two are left."}, {2112, "Six parts are in. One is left."},
    {2113, "All seven parts are in."},
    {1450, "R picks the magnet. E grips the lever."},
    {1451, "Hold Q to climb and pull the lever over."},
    {2115, "Flies come out. Space shoots them."},
    {2116, "Ram the marked valve the lever shows."},
    {2117, "The water rises. Take the marked gate."},
    // Row 35: the ship escorted home against the drones.
    {1294, "Our ship is coming home."}, {1295, "Drones are closing in on it."},
    {1296, "Keep the drones off the ship."}, {1297, "The ship is safe in the city."},
    {1298, "Drones are still about. Finish them."}, {1299, "The last drone is down."},
    {1302, "Our craft is badly hit and turns back."},
    // Row 36: the switch raid in level 1.
    {1313, "Take the marked gate into raiders' waters."},
    {1314, "The raiders' waters are waiting. Hurry."},
    {1316, "You never went to the raiders' waters."}, {1317, "This is the raiders' border."},
    {1318, "Their locks lie beyond it."}, {1320, "Cross the border to the east."},
    {1319, "You turned back. The raid has failed."}, {1321, "The border lies to the east."},
    {1322, "Cross the border again."}, {1324, "They do not know your craft. Slip past."},
    {1325, "The locks are open. Find the gate switch."},
    {1326, "Ram the three lock switches. One is marked."},
    {1327, "The raiders are calling for help."}, {1328, "Ram the gate switch."},
    {1329, "The gates are open."}, {2120, "A heavy raider is coming."},
    {1331, "Destroy it before the time runs out."}, {1332, "You have three minutes."},
    {1333, "It is down! Get out of there."}, {1334, "Hurry! Time is running out."},
    {1335, "Destroy the heavy raider."}, {1336, "Time is short."},
    {1338, "Head back home to the city's waters."}, {1339, "Well done. Return to the city."},
    {1340, "Raiders ahead."}, {1341, "Watch your back."}, {1342, "Stay close."},
    {1343, "Keep moving."}, {1344, "Escort one here. I am with you."},
    {1345, "Escort two here. Covering you."},
    // Row 36's steps as they come: the way to the border, and each lock as it opens.
    {2121, "Fly east to the marked border."},
    {2122, "One lock is open. Ram the next marked one."},
    {2123, "Two are open. Ram the last marked switch."},
    // Row 37: the spore chase down through level 3.
    {1346, "Spores gather. Dive for the passage."}, {1347, "The passage to the deep below is open."},
    {1349, "Good. Keep low and head for the passage."}, {1353, "You are too high. Dive!"},
    {1348, "The spores are after you!"}, {1354, "Hurry into the passage."},
    {1350, "A firefly follows you. Keep moving."}, {1351, "Stay low. The spores lose you here."},
    // Row 39: the closing's last messages.
    {643, "The spores are beaten."}, {647, "The deep is quiet again."},
    {649, "The city thanks you."},
    // The notes of the rows that say nothing of their own as they begin (2000 + the row): what
    // the row asks first, shown once play is quiet (row 38's says what its marks are).
    {2008, "Fly out from the city to find the wreck."},
    {2026, "Ram the switches to open the chamber."},
    {2031, "Ram the marked switch to open the hall."},
    {2032, "Shoot the marked mirror to aim the beam."},
    {2033, "Bring both pieces to the marked deposit."},
    {2034, "Destroy the orange scarab, take its prize."},
    {2038, "Rings mark the way. Go as the arrows point."},
};

// The briefing movies: the number a row's script sets as the pending briefing (the movie
// "brief<number>"), the row that sets it, and what it says, one line a subtitle.
struct Briefing {
    int32_t number;
    int32_t row;
    const char* lines[kSampleBriefingLines];
};
constexpr Briefing kBriefings[] = {
    {1, 1, {"Collect glowing rocks in a race", "Use the geiger counter to find them",
            "Deliver more than your rivals"}},
    {2, 4, {"Three raiders attack the base", "Defend the base", "Destroy every raider"}},
    {3, 6, {"Guard the carrier convoy", "Carry the containers to the drop", "Hold your fire on carriers"}},
    // Rows 10 to 28.
    {4, 10, {"Three craft are stranded", "Free them before their air runs out", "Tow the free one to the city"}},
    {22, 15, {"Fly out to the marked site", "Find what waits there", "Destroy it"}},
    {32, 17, {"Race two rivals round the track", "Pass every checkpoint in order", "Set the stones upright"}},
    {31, 21, {"Dive below the city", "Find the passage down", "Explore the level beneath"}},
    {42, 28, {"Ride the rig down the rock shaft", "Shoot the rocks before they hit it", "Hold out to the end of the run"}},
    // Row 36, and the same raid for a player in the stray craft.
    {51, 36, {"Raid the locks in the raiders' waters", "Ram the lock and gate switches", "Destroy their heavy raider in time"}},
    {53, 36, {"Slip into the raiders' waters in the stray craft", "Ram the lock and gate switches", "Destroy their heavy raider in time"}},
    {52, 37, {"Spores swarm over the city", "Flee down into the deep below", "Cross it to the gate at its far end"}},
};

const Briefing* FindBriefing(int32_t number) {
    for (const Briefing& b : kBriefings)
        if (b.number == number) return &b;
    return nullptr;
}

constexpr uint32_t kMovieWidth = 320, kMovieHeight = 240, kMovieRate = 8;

// The movie's picture: a dark sea, the row's title and its lines in the sample's menu font,
// all in the upper part so that the subtitles below keep their place; a bar sweeps down.
void Paint(const std::vector<uint8_t>& coverage, const std::vector<SampleGlyphCell>& cells,
           const Briefing& briefing, uint32_t index, uint32_t* pixels, uint32_t width, uint32_t height) {
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels[y * width + x] = 0xFF000000u | (8u + y / 16) << 16 | (24u + y / 8) << 8 | 64u;
    const uint32_t sweep = (index * 4) % height;
    for (uint32_t x = 0; x < width; ++x) pixels[sweep * width + x] = 0xFF305080u;
    auto write = [&](const char* text, int32_t left, int32_t top) {
        int32_t pen = left;
        for (const char* c = text; *c; ++c) {
            const SampleGlyphCell& g = cells[uint8_t(*c)];
            for (int32_t gy = 0; gy < 21; ++gy)
                for (int32_t gx = 0; gx < 16; ++gx) {
                    const int32_t x = pen + gx, y = top + gy;
                    if (x < 0 || y < 0 || x >= int32_t(width) || y >= int32_t(height)) continue;
                    const size_t at = size_t(g.y + gy) * kSampleFontPageSize + size_t(g.x + gx);
                    if (at >= coverage.size() || coverage[at] < 96) continue;
                    pixels[size_t(y) * width + size_t(x)] = 0xFFF0F0F0u;
                }
            pen += g.width;
        }
    };
    char title[32];
    std::snprintf(title, sizeof title, "Mission %d", int(briefing.row));
    write(title, 16, 16);
    for (size_t i = 0; i < kSampleBriefingLines; ++i)
        write(briefing.lines[i], 16, 56 + int32_t(i) * 28);
}

// The subtitle file: one entry a line, each kSampleBriefingLine seconds long.
std::vector<uint8_t> Subtitles(const Briefing& briefing) {
    std::vector<uint8_t> b(32, 0);
    MV2WriteU32(b.data(), uint32_t(kSampleBriefingLines));
    for (size_t i = 0; i < kSampleBriefingLines; ++i) {
        const char* text = briefing.lines[i];
        const uint32_t blocks = uint32_t(std::strlen(text) / 32 + 1);
        const size_t at = b.size();
        b.resize(at + 32 + blocks * 32, 0);
        const float start = float(i) * kSampleBriefingLine + 0.05f;
        const float end = float(i + 1) * kSampleBriefingLine;
        MV2WriteU32(b.data() + at + 20, blocks);
        std::memcpy(b.data() + at + 24, &start, 4);
        std::memcpy(b.data() + at + 28, &end, 4);
        std::memcpy(b.data() + at + 32, text, std::strlen(text));
    }
    return b;
}

} // namespace

const SampleText* SampleMissionTexts(size_t* count) {
    *count = sizeof kTexts / sizeof kTexts[0];
    return kTexts;
}

std::string SampleMissionText(uint32_t id) {
    for (const SampleText& t : kTexts)
        if (t.id == id) return t.text;
    return {};
}

const char* const* SampleBriefingLines(int32_t number) {
    const Briefing* b = FindBriefing(number);
    return b ? b->lines : nullptr;
}

int32_t SampleBriefingRow(int32_t number) {
    const Briefing* b = FindBriefing(number);
    return b ? b->row : 0;
}

bool SampleDataWriteBriefings(const std::string& folder) {
    const fs::path root(folder);
    std::vector<uint8_t> coverage;
    std::vector<SampleGlyphCell> cells;
    if (!SampleMenuFont(&coverage, &cells) || cells.size() < 256) return false;
    std::error_code ec;
    fs::create_directories(root / "ANIMS", ec);
    bool ok = true;
    for (const Briefing& briefing : kBriefings) {
        VidMovieSpec movie;
        movie.width = kMovieWidth;
        movie.height = kMovieHeight;
        movie.rate = kMovieRate;
        movie.frames = uint32_t(float(kSampleBriefingLines) * kSampleBriefingLine) * kMovieRate;
        char name[24];
        std::snprintf(name, sizeof name, "brief%d", int(briefing.number));
        const std::string path = (root / "ANIMS" / (std::string(name) + ".bik")).string();
        ok = VidWriteMovie(path.c_str(), movie,
                           [&](uint32_t index, uint32_t* pixels, uint32_t width, uint32_t height) {
                               Paint(coverage, cells, briefing, index, pixels, width, height);
                           }) &&
             ok;
        ok = SampleDataWriteFile((root / "DATA" / (std::string(name) + ".dat")).string(),
                                 Subtitles(briefing)) &&
             ok;
    }
    return ok;
}
