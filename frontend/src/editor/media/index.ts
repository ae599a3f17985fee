// Images, clips and audio tracks of the cut editor.
//
// Mount once per editor:
//
//   <MediaEditorProvider
//     lists={{ imageOverlays, videoOverlays, audioTracks }}  // the row's three lists
//     onEdit={(edit, coalesce) => …}  // every change as an editor edit (one undo step; patches of the
//                                   // same fields of one item share a `coalesce` key, so a drag is one)
//     onLearn={(fact) => …}         // probed track lengths, true of every snapshot, not an edit
//     durMs={durMs}                 // range length in ms
//     removals={removals}           // merged, relative to the range start
//     clock={clock}                 // { getPositionMs(), subscribe(cb) }: position in the range, ms;
//                                   // subscribers run per displayed frame while playing and after seeks
//     playing={playing}
//     videoReady={videoReady}       // audio elements exist only once the video can play
//     previewBaseUrl={base}         // GetPreviewBaseURL; "" gives relative /preview addresses
//     onPause={stop}>               // the "Pause to move" button
//     …
//   </MediaEditorProvider>
//
// Pieces, all without props, anywhere inside the provider:
//   <OverlayLayer />  last child of the crop-window element (position: relative; its box is the
//                     crop window). Fills it; overlays stack at 10 + zIndex; presses on overlays
//                     do not reach the crop drag underneath.
//   <MediaLanes />    image track (36 px), clip track (36 px, only with clips), audio lanes
//                     (26 px rows, 4 px gaps); full width of the track area, whose left edge is
//                     time 0. Presses on blocks do not reach the area (no removal selection).
//                     ImageTrack, ClipTrack and AudioLanes are exported on their own too.
//   <MediaTab />      the whole "Media" inspector panel, its header included.
//   <ClipsTab />      the whole "Clips" inspector panel, its header and "Add clip" included.
//   <AudioPreview />  hidden audio elements; starts each track when `playing` turns true at the
//                     clock's position, pauses them and cancels pending starts when it turns false.
//
// For "Render cut": imageOverlaysForRender(images), videoOverlaysForRender(clips, removals),
// audioTracksForRender(tracks, removals): interface-only fields dropped, only tracks with a path;
// clip and track starts are moved from range time to the rendered clip's time (after removals).
export { MediaEditorProvider, useMediaEditor, type MediaClock, type MediaEditorProviderProps } from './MediaEditorContext';
export { OverlayLayer } from './OverlayLayer';
export { MediaLanes, ImageTrack, ClipTrack, AudioLanes, IMAGE_LANE_PX, CLIP_LANE_PX, AUDIO_LANE_PX, AUDIO_LANE_GAP_PX } from './MediaLanes';
export { MediaTab } from './MediaTab';
export { ClipsTab } from './ClipsTab';
export { AudioPreview } from './AudioPreview';
export { imageOverlaysForRender, videoOverlaysForRender, audioTracksForRender } from './render';
export type { MediaLists } from './types';
