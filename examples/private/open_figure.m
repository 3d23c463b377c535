function handle = open_figure()
% OPEN_FIGURE  A new figure of 8 by 7 inches for an example's picture:
% shown when there is a display, else made invisible. save_figure writes it.
if exist('have_window_system', 'builtin') || exist('have_window_system', 'file')
  show = have_window_system();
else
  show = usejava('awt');
end
visibility = {'off', 'on'};
handle = figure('visible', visibility{show + 1}, 'paperunits', 'inches', 'paperposition', [0 0 8 7]);
end
