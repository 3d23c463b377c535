function save_figure(handle, file)
% SAVE_FIGURE  Writes the figure HANDLE of open_figure to FILE as a PNG
% picture at 90 dots per inch, and closes it when it is not shown.
print(handle, '-dpng', '-r90', file);
if strcmp(get(handle, 'visible'), 'off')
  close(handle);
end
end
